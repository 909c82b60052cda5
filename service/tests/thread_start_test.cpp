// The service binary, short of file descriptors for its serving threads.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;

// Enough for the eight listening sockets, not for the threads' wake-up channels beside them.
// Descriptors a caller left open (make's jobserver) are closed first, so the count is the same
// under every runner.
TEST(ThreadStart, AThreadThatCannotStartIsNamedAndNoStartLineComes) {
  test::ChildProcess service({"/bin/sh", "-c",
                              "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 18 && exec "
                              "\"$0\" \"$@\"",
                              HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--threads",
                              "8"});
  EXPECT_EQ(service.ErrorLine(10s),
            "hazeboard-service: cannot start the HTTP threads (too few file descriptors?)");
  EXPECT_EQ(service.Wait(10s), 1);
}

}  // namespace
}  // namespace hazeboard::service
