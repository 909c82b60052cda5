// The transport alone, with a handler of the test's own.
#include "http/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "http_client.h"
#include "raw_connection.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

bool Refused(int port) {
  try {
    test::RawConnection connection(port, "127.0.0.1");
    return false;
  } catch (const std::runtime_error&) {
    return true;
  }
}

TEST(HttpServerStop, RefusesNewConnectionsAndFinishesTheRequestInFlight) {
  std::promise<void> entered;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  HttpServer server(
      [&](const Request&) {
        entered.set_value();
        released.wait();
        return Reply{200, {{"Content-Type", "text/plain"}}, "finished"};
      },
      {});
  const auto port = server.Bind("127.0.0.1", 0);
  ASSERT_TRUE(port);
  bool served = false;
  std::thread runner([&] { served = server.Run(); });

  auto reply = std::async(std::launch::async, [&] { return test::Get(*port, "/slow"); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds{5}), std::future_status::ready);
  server.Stop();
  EXPECT_TRUE(test::WaitUntil([&] { return Refused(*port); }));
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds{200}), std::future_status::timeout);

  release.set_value();
  const auto finished = reply.get();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->body, "finished");
  runner.join();
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace hazeboard::service
