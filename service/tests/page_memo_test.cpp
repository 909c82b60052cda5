// Pages made once per data set: when they are made, by how many threads, and what is kept.
#include "pages/page_memo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/cache_validators.h"

namespace hazeboard::service {
namespace {

// Makes pages named by their number, counting them in `made`.
std::function<std::string()> Counting(int& made) {
  return [&made] { return "page " + std::to_string(++made); };
}

TEST(PageMemo, MakesAPageAtItsFirstRequestOncePerDataSet) {
  PageMemo memo;
  int made = 0;
  const auto build = Counting(made);
  auto first = std::make_shared<const DataSet>();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(memo.Get(first, build)->body, "page 1");
  EXPECT_EQ(memo.Get(first, build)->body, "page 1");
  const auto second = std::make_shared<const DataSet>();
  const auto page = memo.Get(second, build);
  EXPECT_EQ(page->body, "page 2");
  EXPECT_EQ(page->etag, StrongEtag("page 2"));
  // A request still holding the data set before gets that set's page, not a new one.
  EXPECT_EQ(memo.Get(first, build)->body, "page 1");
  EXPECT_EQ(made, 2);
}

TEST(PageMemo, ManyThreadsAtOnceMakeThePageOnce) {
  PageMemo memo;
  std::atomic<int> made{0};
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  const auto data = std::make_shared<const DataSet>();
  std::vector<std::future<std::string>> bodies;
  for (int i = 0; i < 8; ++i) {
    bodies.push_back(std::async(std::launch::async, [&] {
      return memo
          .Get(data,
               [&] {
                 released.wait();  // the others arrive while it is being made
                 return "page " + std::to_string(++made);
               })
          ->body;
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds{50});
  release.set_value();
  for (auto& body : bodies) EXPECT_EQ(body.get(), "page 1");
  EXPECT_EQ(made, 1);
}

TEST(PageMemo, KeepsAPagePerKeyUpToItsBoundTheLeastUsedGoing) {
  PageMemo memo(2);
  int made = 0;
  const auto build = Counting(made);
  const auto data = std::make_shared<const DataSet>();
  EXPECT_EQ(memo.Get(data, "a", build)->body, "page 1");
  EXPECT_EQ(memo.Get(data, "b", build)->body, "page 2");
  EXPECT_EQ(memo.Get(data, "a", build)->body, "page 1");
  EXPECT_EQ(memo.Get(data, "c", build)->body, "page 3");  // "b" goes: used longest ago
  EXPECT_EQ(memo.Get(data, "a", build)->body, "page 1");
  EXPECT_EQ(memo.Get(data, "b", build)->body, "page 4");
}

TEST(PageMemo, AFailedMakingIsTriedAgainByTheNextRequest) {
  PageMemo memo;
  const auto data = std::make_shared<const DataSet>();
  EXPECT_THROW(memo.Get(data, []() -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(memo.Get(data, [] { return std::string("made"); })->body, "made");
}

TEST(PageMemo, HoldsNoDataSetAlive) {
  PageMemo memo;
  auto data = std::make_shared<const DataSet>();
  const std::weak_ptr<const DataSet> held = data;
  memo.Get(data, [] { return std::string("page"); });
  data.reset();
  EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace hazeboard::service
