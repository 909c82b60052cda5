#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace hazeboard::service {

// Every connection is a file descriptor on Linux, and the usual soft limit of 1024 would
// refuse them long before the server's own limits do; Windows has no such limit on sockets.
void RaiseDescriptorLimit();

// A write past the file size limit (systemd's LimitFSIZE=) fails with EFBIG instead of ending
// the process, so the feed leaves the file in place and tries again later. Nothing on Windows.
void IgnoreFileSizeSignal();

// The system's requests to stop: SIGINT and SIGTERM on Linux; Ctrl+C, Ctrl+Break and the
// console's closing on Windows.
class StopRequests {
 public:
  // On Linux the signals are blocked here, before any other thread starts, so only the
  // waiting thread receives them.
  StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  // Once the service has stopped; a console that is closing waits for it.
  ~StopRequests();

  // From now on the first request calls `stop`, on a thread of its own; nullptr withdraws the
  // stop given before, once the call of it (if any) is over.
  void Listen(std::function<void()> stop);

 private:
  std::thread waiter_;  // Linux
};

// Receives the service's stop, to call when the system asks for it; nullptr withdraws it.
using StopWith = std::function<void(std::function<void()>)>;

// How a system's service manager follows a run: told once the service listens, and handed its
// stop.
struct ServiceHooks {
  std::function<void()> listening;
  StopWith stopWith;
};
using ServeAsService = std::function<int(const ServiceHooks&)>;

// When `args` begin with --windows-service, as the installer registers the program, takes that
// flag off, runs `serve` as the service the Windows Service Control Manager started, and
// returns the exit code. Otherwise (always on Linux, where systemd runs the program as it runs
// from a console) nullopt.
std::optional<int> RunAsSystemService(std::vector<std::string_view>& args,
                                      const ServeAsService& serve);

}  // namespace hazeboard::service
