#include "process/windows_service.h"

#include <utility>

namespace hazeboard::service {
namespace {

// How long the manager should wait for the next report while starting or stopping: a load of
// a large data directory, or the requests in flight finishing.
constexpr DWORD kStartWaitHintMs = 30'000;
constexpr DWORD kStopWaitHintMs = 15'000;

constexpr DWORD kStopControls =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN;

}  // namespace

ServiceStatusReports::ServiceStatusReports(Report report) : report_(std::move(report)) {
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
}

void ServiceStatusReports::Send(DWORD state, DWORD accepted, DWORD waitHintMs) {
  status_.dwCurrentState = state;
  status_.dwControlsAccepted = accepted;
  status_.dwWaitHint = waitHintMs;
  // The check point counts the reports of a pending state; the others carry none.
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
  report_(status_);
}

void ServiceStatusReports::Starting() {
  std::lock_guard lock(mutex_);
  Send(SERVICE_START_PENDING, 0, kStartWaitHintMs);
}

void ServiceStatusReports::Running() {
  std::lock_guard lock(mutex_);
  if (stopRequested_) return;
  Send(SERVICE_RUNNING, kStopControls, 0);
}

void ServiceStatusReports::Stopped(int exitCode) {
  std::lock_guard lock(mutex_);
  status_.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status_.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
  Send(SERVICE_STOPPED, 0, 0);
}

DWORD ServiceStatusReports::Control(DWORD control, const std::function<void()>& stop) {
  std::unique_lock lock(mutex_);
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN:
      if (!stopRequested_ && status_.dwCurrentState == SERVICE_RUNNING) {
        stopRequested_ = true;
        Send(SERVICE_STOP_PENDING, 0, kStopWaitHintMs);
        lock.unlock();
        stop();
      }
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      report_(status_);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

namespace {

// ServiceMain and the control handler are called by the manager's dispatcher; the service
// runs once per process, so what they share lives here.
struct Session {
  ServeAsService serve;
  SERVICE_STATUS_HANDLE handle = nullptr;
  std::mutex stopMutex;
  std::function<void()> stop;
  int exitCode = 0;
};

Session& TheSession() {
  static Session session;
  return session;
}

ServiceStatusReports& TheReports() {
  static ServiceStatusReports reports([](const SERVICE_STATUS& status) {
    SERVICE_STATUS copy = status;
    ::SetServiceStatus(TheSession().handle, &copy);
  });
  return reports;
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  return TheReports().Control(control, [] {
    // Under the lock, so the service cannot go while its stop runs.
    Session& session = TheSession();
    std::lock_guard lock(session.stopMutex);
    if (session.stop) session.stop();
  });
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  Session& session = TheSession();
  session.handle = ::RegisterServiceCtrlHandlerExW(kWindowsServiceName, &OnControl, nullptr);
  if (session.handle == nullptr) {
    session.exitCode = 1;
    return;
  }
  TheReports().Starting();
  const ServiceHooks hooks{[] { TheReports().Running(); },
                           [&session](std::function<void()> stop) {
                             std::lock_guard lock(session.stopMutex);
                             session.stop = std::move(stop);
                           }};
  session.exitCode = session.serve(hooks);
  TheReports().Stopped(session.exitCode);
}

}  // namespace

int RunWindowsService(const ServeAsService& serve) {
  TheSession().serve = serve;
  // The name is ignored for a service of its own process, but the table wants a writable one.
  wchar_t name[] = L"hazeboard-service";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) return 1;
  return TheSession().exitCode;
}

}  // namespace hazeboard::service
