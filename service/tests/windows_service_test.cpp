// What the service tells the Service Control Manager, recorded instead of sent.
#include "process/windows_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace hazeboard::service {
namespace {

// Stands in for the Service Control Manager: each status the reporter would send is pushed onto
// reports, and each stop it asks for only bumps stops, so a test can check both the sequence of
// states and how many stops were asked for.
struct Recorder {
  std::vector<SERVICE_STATUS> reports;
  int stops = 0;
  ServiceStatusReports status{[this](const SERVICE_STATUS& s) { reports.push_back(s); }};

  DWORD Control(DWORD control) {
    return status.Control(control, [this] { ++stops; });
  }
  const SERVICE_STATUS& Last() const { return reports.back(); }
};

// The controls a running service accepts; a stop-pending service accepts none of them.
constexpr DWORD kStopControls =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN;

// Covers the whole life cycle. Starting reports START_PENDING with checkpoint 1, a nonzero wait
// hint and no accepted controls. Running accepts the stop controls and resets the checkpoint to 0.
// A stop moves the state to STOP_PENDING and calls the stop callback once.
TEST(WindowsServiceStatus, RunningOnlyOnceListeningAndAStopEndsItCleanly) {
  Recorder service;
  service.status.Starting();
  EXPECT_EQ(service.Last().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
  EXPECT_EQ(service.Last().dwControlsAccepted, 0u);  // no stop before it listens
  EXPECT_EQ(service.Last().dwCheckPoint, 1u);
  EXPECT_GT(service.Last().dwWaitHint, 0u);

  service.status.Running();
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(service.Last().dwControlsAccepted, kStopControls);
  EXPECT_EQ(service.Last().dwCheckPoint, 0u);

  // INTERROGATE succeeds but starts no stop, and the last reported state stays RUNNING.
  EXPECT_EQ(service.Control(SERVICE_CONTROL_INTERROGATE), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(service.stops, 0);

  EXPECT_EQ(service.Control(SERVICE_CONTROL_STOP), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(service.stops, 1);
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
  EXPECT_EQ(service.Last().dwControlsAccepted, 0u);
  // A second stop while stopping, or a late RUNNING, changes nothing.
  const auto reported = service.reports.size();
  // A SHUTDOWN while a stop is pending, followed by a late Running, adds no report and calls no
  // second stop; the size taken just before proves nothing was sent.
  service.Control(SERVICE_CONTROL_SHUTDOWN);
  service.status.Running();
  EXPECT_EQ(service.stops, 1);
  EXPECT_EQ(service.reports.size(), reported);

  // An exit code of 0 is reported as NO_ERROR.
  service.status.Stopped(0);
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(service.Last().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
}

// Each of the two controls is checked on its own fresh Recorder, so one stop cannot hide the
// other.
TEST(WindowsServiceStatus, ShutdownAndPreshutdownStopAsStopDoes) {
  for (const DWORD control : {SERVICE_CONTROL_SHUTDOWN, SERVICE_CONTROL_PRESHUTDOWN}) {
    Recorder service;
    service.status.Starting();
    service.status.Running();
    EXPECT_EQ(service.Control(control), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(service.stops, 1) << control;
    EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING)) << control;
  }
}

// Stopping straight from START_PENDING is allowed. A nonzero code is reported as
// ERROR_SERVICE_SPECIFIC_ERROR, with the code itself in dwServiceSpecificExitCode.
TEST(WindowsServiceStatus, AStartFailureShowsTheServicesOwnExitCode) {
  Recorder service;
  service.status.Starting();
  service.status.Stopped(1);  // the port was taken
  EXPECT_EQ(service.Last().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(service.Last().dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(service.Last().dwServiceSpecificExitCode, 1u);
  // A control the service does not handle returns ERROR_CALL_NOT_IMPLEMENTED and leaves stops at
  // 0.
  EXPECT_EQ(service.Control(SERVICE_CONTROL_PAUSE), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_EQ(service.stops, 0);
}

}  // namespace
}  // namespace hazeboard::service
