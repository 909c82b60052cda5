// The service binary ends cleanly on the signals a service manager sends.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "child_process.h"
#include "raw_connection.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, FinishesTheReplyInFlightAndExitsZero) {
  test::ChildProcess service({HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0"});
  const auto port = test::ServicePort(service);
  ASSERT_TRUE(port);

  // A keep-alive connection at rest, and the backup page (larger than a socket's receive
  // buffer) asked for on another and not read yet, so its reply may still be on its way.
  test::RawConnection idle(*port, "127.0.0.1");
  ASSERT_TRUE(idle.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_FALSE(idle.ReadReply(5s).empty());
  test::RawConnection reader(*port, "127.0.0.1");
  ASSERT_TRUE(reader.Send("GET /data/pm2.5/ HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(100ms);

  service.Signal(GetParam());
  const std::string page = reader.ReadReply(5s);  // whole, or empty
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 "));
  EXPECT_EQ(service.Wait(5s), 0);
  EXPECT_THROW(test::RawConnection(*port, "127.0.0.1"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

}  // namespace
}  // namespace hazeboard::service
