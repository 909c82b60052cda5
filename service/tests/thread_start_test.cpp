// The service binary, short of file descriptors for its serving threads.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;

// Enough for the four listening sockets of eight threads, not for the threads' wake-up channels
// beside them, with room left for what the sanitizers open on their own (UBSan's checks make a
// pipe, and report a false error when they cannot). Every descriptor a caller left open (make's
// jobserver, a lock held through flock) is closed first, so the count is the same under every
// runner.
TEST(ThreadStart, AThreadThatCannotStartIsNamedAndNoStartLineComes) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan's vptr check makes a pipe to read memory, and where none can be made it reports a
  // false error in place of the service's message; it cannot be suppressed where it aborts.
  GTEST_SKIP() << "the sanitizers need descriptors this case takes away";
#endif
  test::ChildProcess service({"/bin/bash", "-c",
                              "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval "
                              "\"exec $n>&-\"; done; ulimit -n 14 && exec \"$0\" \"$@\"",
                              HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--threads",
                              "8"});
  EXPECT_EQ(service.ErrorLine(10s),
            "hazeboard-service: cannot start the HTTP threads (too few file descriptors?)");
  EXPECT_EQ(service.Wait(10s), 1);
}

}  // namespace
}  // namespace hazeboard::service
