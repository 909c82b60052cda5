// A stand-in for a Windows command that Wine has only as a dummy (icacls): it appends its own
// command line, in UTF-16 as Windows gives it, to the file of its own name plus ".log", and
// succeeds. The installer check puts it in place of the dummy to see what the installer asks.
#include <windows.h>

#include <string>

namespace hazeboard {

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

}  // namespace hazeboard

int wmain() {
  std::wstring log(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, log.data(), static_cast<DWORD>(log.size()));
    if (length == 0) return 1;
    if (length < log.size()) {
      log.resize(length);
      break;
    }
    log.resize(log.size() * 2);
  }
  log += L".log";
  const hazeboard::FileHandle file{::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return 1;
  const std::wstring line = std::wstring(::GetCommandLineW()) + L"\n";
  DWORD written = 0;
  const auto bytes = static_cast<DWORD>(line.size() * sizeof(wchar_t));
  return ::WriteFile(file.handle, line.data(), bytes, &written, nullptr) && written == bytes ? 0
                                                                                             : 1;
}
