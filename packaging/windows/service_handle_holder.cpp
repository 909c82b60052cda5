// Holds hazeboard-service open as the Services console or a monitoring tool does, so that a
// deletion only marks it: once it is marked, holds it SECONDS longer, then closes it and ends
// (after five minutes in any case). The installer check runs it beside an upgrade.
#include <windows.h>

#include <cwchar>

namespace hazeboard {

struct ServiceHandle {
  SC_HANDLE handle;
  ~ServiceHandle() {
    if (handle != nullptr) ::CloseServiceHandle(handle);
  }
};

// Registering the name again fails, changing nothing while the old registration is there, with
// its own error once that is marked for deletion. (Changing its configuration would tell too,
// but Wine's manager then writes back all it holds, over what the check set in the registry.)
bool MarkedForDeletion(SC_HANDLE manager) {
  const ServiceHandle created{::CreateServiceW(manager, L"hazeboard-service", nullptr, DELETE,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                               SERVICE_ERROR_NORMAL, L"C:\\absent.exe", nullptr,
                                               nullptr, nullptr, nullptr, nullptr)};
  if (created.handle != nullptr) {
    ::DeleteService(created.handle);
    return false;
  }
  return ::GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

}  // namespace hazeboard

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const DWORD hold_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) * 1000;
  constexpr DWORD kPollMs = 100;
  constexpr DWORD kLimitMs = 300000;
  const hazeboard::ServiceHandle manager{
      ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE)};
  if (manager.handle == nullptr) return 1;
  const hazeboard::ServiceHandle service{
      ::OpenServiceW(manager.handle, L"hazeboard-service", SERVICE_QUERY_STATUS)};
  if (service.handle == nullptr) return 1;
  DWORD waited = 0;
  while (!hazeboard::MarkedForDeletion(manager.handle) && waited < kLimitMs) {
    ::Sleep(kPollMs);
    waited += kPollMs;
  }
  if (waited >= kLimitMs) return 3;
  ::Sleep(hold_ms);
  return 0;
}
