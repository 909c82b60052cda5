#include <windows.h>

#include <algorithm>

#include "readings/whole_file.h"

namespace hazeboard::service {
namespace {

// Owns one file handle.
class OpenFile {
 public:
  explicit OpenFile(HANDLE handle) : handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

// Shared for writing and deleting too, so reading never stands in a writer's or renamer's way.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, ReadFailure& failure) {
  const OpenFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    failure = {"cannot open the file", true};
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size)) {
    failure = {"not a regular file", false};
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(
      static_cast<std::uintmax_t>(size.QuadPart), kMaxReadingsFileSize + 1)));
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
      failure = {"cannot read the file", true};
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, got);
    if (text.size() > kMaxReadingsFileSize) {
      failure = {"the file is larger than 64 MiB", false};
      return std::nullopt;
    }
  }
}

}  // namespace hazeboard::service
