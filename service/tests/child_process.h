#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hazeboard::service::test {

// A program started by a test, whose stderr the test reads; killed when destroyed if still
// running.
class ChildProcess {
 public:
  // `argv[0]` is the program's path. Throws when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line it writes to stderr within `limit`, without the line break.
  std::optional<std::string> ErrorLine(std::chrono::milliseconds limit);
  void Signal(int signal) const;
  // Its exit code once it ended within `limit` (128 + the signal when one ended it).
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int errorPipe_ = -1;
  std::string pending_;
};

// The port a hazeboard-service started with `--listen 127.0.0.1:0` names in its start line
// (the first line saying it serves) within 10 seconds.
std::optional<int> ServicePort(ChildProcess& service);

// A loopback port that was free a moment ago, for a program that cannot be given port 0.
int FreeLoopbackPort();

}  // namespace hazeboard::service::test
