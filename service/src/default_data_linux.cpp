/*
 * Picks the default readings file: the installed sample found relative to the executable that
 * /proc/self/exe names, else the build's sample path.
 */
#include <filesystem>
#include <system_error>

#include "default_data.h"
#include "text/utf8_path.h"

namespace hazeboard::service {

std::string DefaultDataPath() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, for example without /proc, the build's path is used.
  if (!error) {
    const fs::path installed =
        (self.parent_path() / HAZEBOARD_INSTALLED_SAMPLE_READINGS).lexically_normal();
    if (fs::is_regular_file(installed, error)) return Utf8Of(installed);
  }
  return HAZEBOARD_SAMPLE_READINGS;
}

}  // namespace hazeboard::service
