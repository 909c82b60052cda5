#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "readings/data_set.h"

namespace hazeboard::service {

// A page with its entity tag, hashed once when the page is made rather than on every reply.
struct MadePage {
  std::string body;
  std::string etag;
};

// Pages made once per data set and served as made until the data changes, for pages too
// large to draw on every request: each made at its first request after a change, never at the
// change itself, so changes nobody asks about cost no page. One page per data set and key (a
// filter, a city); while one is being made, the requests for it wait for that one rather than
// make it again. A request that still holds the data set before a change gets that set's page.
// At most `keep` pages are held; beyond that the one used longest ago goes. Holds the data
// sets weakly, so an old one is freed on time, and its pages with the next page made.
// Safe to use from any thread.
class PageMemo {
 public:
  explicit PageMemo(std::size_t keep = 2) : keep_(keep) {}

  std::shared_ptr<const MadePage> Get(const std::shared_ptr<const DataSet>& data,
                                      std::string_view key,
                                      const std::function<std::string()>& build);
  std::shared_ptr<const MadePage> Get(const std::shared_ptr<const DataSet>& data,
                                      const std::function<std::string()>& build) {
    return Get(data, {}, build);
  }

 private:
  struct Entry {
    std::shared_ptr<const MadePage> page;  // nullptr while it is being made
    std::uint64_t used = 0;
  };
  struct PagesOf {
    std::weak_ptr<const DataSet> data;
    std::map<std::string, Entry, std::less<>> pages;
  };
  // By address, checked against the weak pointer: a new data set may take a freed one's.
  using Sets = std::map<const DataSet*, PagesOf>;

  // The entry of `key` for `data`, or nullptr.
  Entry* Find(const std::shared_ptr<const DataSet>& data, std::string_view key);
  // Drops the pages of data sets that are gone, then the least used made pages beyond `keep_`.
  void MakeRoom();

  const std::size_t keep_;
  std::mutex mutex_;
  std::condition_variable made_;
  Sets sets_;
  std::uint64_t uses_ = 0;
};

}  // namespace hazeboard::service
