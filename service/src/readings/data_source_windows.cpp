// The parts of DataSource that ask the system: file stamps and returning freed memory.
#include <malloc.h>
#include <windows.h>

#include "readings/data_source.h"

namespace hazeboard::service {
namespace {

std::uint64_t Joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

// The volume and file index stand for device and inode: a file renamed onto another one has
// an index of its own. Opened for its attributes only, sharing everything, so the look never
// stands in a writer's or a renamer's way.
DataSource::Stamp DataSource::StampOf(const std::filesystem::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!known) return {};
  // FILETIME counts 100 ns steps.
  const std::uint64_t written =
      Joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  // Attributes stand for the mode; Windows keeps no change time beside the write time.
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {true,
          directory,
          !directory && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0,
          info.dwVolumeSerialNumber,
          Joined(info.nFileIndexHigh, info.nFileIndexLow),
          static_cast<std::uint32_t>(info.dwFileAttributes),
          static_cast<std::int64_t>(Joined(info.nFileSizeHigh, info.nFileSizeLow)),
          static_cast<std::int64_t>(written / 10'000'000),
          static_cast<std::int64_t>(written % 10'000'000 * 100),
          0,
          0};
}

// The C runtime's heap gives its free blocks back to the system when asked.
void DataSource::ReturnFreedMemory() { ::_heapmin(); }

}  // namespace hazeboard::service
