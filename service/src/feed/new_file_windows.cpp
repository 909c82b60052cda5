#include <windows.h>

#include <system_error>

#include "feed/new_file.h"

namespace hazeboard::service {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// FILETIME counts 100 ns from 1601-01-01; Unix time from 1970-01-01.
constexpr long long kFileTimeAtUnixEpoch = 116'444'736'000'000'000LL;

FILETIME FileTimeOf(std::chrono::sys_seconds at) {
  const long long ticks = at.time_since_epoch().count() * 10'000'000LL + kFileTimeAtUnixEpoch;
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

// Readers may open it meanwhile (the check reads it before Finish), and delete it.
NewFile::NewFile(std::filesystem::path path)
    : path_(std::move(path)),
      handle_(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr)) {
  if (handle_ == INVALID_HANDLE_VALUE) Fail("cannot create a temporary file");
}

NewFile::~NewFile() {
  Close();
  if (!placed_) ::DeleteFileW(path_.c_str());
}

void NewFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD wrote = 0;
    if (!::WriteFile(handle_, bytes.data(), chunk, &wrote, nullptr)) Fail("cannot write");
    bytes.remove_prefix(wrote);
  }
}

// Windows starts no write-back on request: FlushFileBuffers in Finish does it all.
void NewFile::StartFlush() {}

void NewFile::Finish(std::optional<std::chrono::sys_seconds> modified) {
  if (modified) {
    const FILETIME at = FileTimeOf(*modified);
    if (!::SetFileTime(handle_, nullptr, &at, &at)) Fail("cannot set the file's time");
  }
  if (!::FlushFileBuffers(handle_)) Fail("cannot flush");
  HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(handle)) Fail("cannot close");
}

// The hidden attribute came with the temporary name, not with the data: it goes before the
// file takes the readings' name.
void NewFile::Replace(const std::filesystem::path& target) {
  ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::MoveFileExW(path_.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail("cannot rename into place");
  }
  placed_ = true;
}

// Each move was written through already.
void SyncDirectory(const std::filesystem::path&) {}

void NewFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace hazeboard::service
