/*
 * Picks the default readings file on Windows: the installed sample found relative to the running
 * executable, else the build's sample path.
 */
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "default_data.h"
#include "text/utf8_path.h"

namespace hazeboard::service {

std::string DefaultDataPath() {
  namespace fs = std::filesystem;
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A zero length means the call failed.
    if (length == 0) return HAZEBOARD_SAMPLE_READINGS;
    // A length equal to the buffer means the path was cut short, so the buffer doubles and the
    // call repeats, for example 260 then 520.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  std::error_code error;
  const fs::path installed =
      (fs::path(self).parent_path() / HAZEBOARD_INSTALLED_SAMPLE_READINGS).lexically_normal();
  if (fs::is_regular_file(installed, error)) return Utf8Of(installed);
  return HAZEBOARD_SAMPLE_READINGS;
}

}  // namespace hazeboard::service
