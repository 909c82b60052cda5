#pragma once

#include <windows.h>

#include <functional>
#include <mutex>

#include "process/process_setup.h"

namespace hazeboard::service {

// The service's name as the Service Control Manager knows it.
inline constexpr wchar_t kWindowsServiceName[] = L"hazeboard-service";

// What the service tells the Service Control Manager as it starts, runs and stops, and what
// it does with the manager's controls. Every status goes to `report` (SetServiceStatus, or a
// recorder in the tests).
class ServiceStatusReports {
 public:
  using Report = std::function<void(const SERVICE_STATUS&)>;
  explicit ServiceStatusReports(Report report);

  void Starting();
  // Listening: from now on the manager may stop it.
  void Running();
  // `exitCode` 0 is a clean stop; any other is shown as the service's own error code.
  void Stopped(int exitCode);

  // A control from the manager: STOP, SHUTDOWN and PRESHUTDOWN call `stop` once (and report
  // STOP_PENDING), INTERROGATE reports the state again. The handler's return value.
  DWORD Control(DWORD control, const std::function<void()>& stop);

 private:
  void Send(DWORD state, DWORD accepted, DWORD waitHintMs);

  const Report report_;
  std::mutex mutex_;
  SERVICE_STATUS status_{};
  bool stopRequested_ = false;
};

// Runs `serve` as the service the Service Control Manager starts, reporting RUNNING once it
// listens and passing the manager's stop on. Returns the process's exit code; 1 when the
// process was not started by the manager.
int RunWindowsService(const ServeAsService& serve);

}  // namespace hazeboard::service
