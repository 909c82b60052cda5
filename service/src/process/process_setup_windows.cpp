#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "process/process_setup.h"
#include "process/windows_service.h"

namespace hazeboard::service {
namespace {

// The console's handler takes no context, so what it calls lives here, once per process.
struct ConsoleStop {
  std::mutex mutex;
  std::condition_variable stopped;
  std::function<void()> stop;
  bool done = false;
};

ConsoleStop& TheConsoleStop() {
  static ConsoleStop state;
  return state;
}

// The system ends the process as soon as a close, logoff or shutdown handler returns (or
// after about five seconds), so that one waits for the graceful stop.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  ConsoleStop& state = TheConsoleStop();
  std::unique_lock lock(state.mutex);
  if (state.stop) std::exchange(state.stop, nullptr)();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    state.stopped.wait_for(lock, std::chrono::seconds{4}, [&state] { return state.done; });
  }
  return TRUE;
}

}  // namespace

void RaiseDescriptorLimit() {}

void IgnoreFileSizeSignal() {}

StopRequests::StopRequests() = default;

StopRequests::~StopRequests() {
  ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  ConsoleStop& state = TheConsoleStop();
  std::lock_guard lock(state.mutex);
  state.stop = nullptr;
  state.done = true;
  state.stopped.notify_all();
}

void StopRequests::Listen(std::function<void()> stop) {
  {
    std::lock_guard lock(TheConsoleStop().mutex);
    TheConsoleStop().stop = std::move(stop);
  }
  ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

std::optional<int> RunAsSystemService(std::vector<std::string_view>& args,
                                      const ServeAsService& serve) {
  if (args.empty() || args.front() != "--windows-service") return std::nullopt;
  args.erase(args.begin());
  return RunWindowsService(serve);
}

}  // namespace hazeboard::service
