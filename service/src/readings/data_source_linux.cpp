// The parts of DataSource that ask the system: file stamps and returning freed memory.
#include <malloc.h>
#include <sys/stat.h>

#include "readings/data_source.h"

namespace hazeboard::service {

DataSource::Stamp DataSource::StampOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {true,
          S_ISDIR(status.st_mode),
          S_ISREG(status.st_mode),
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint32_t>(status.st_mode),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec),
          static_cast<std::int64_t>(status.st_ctim.tv_sec),
          static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

// glibc keeps freed pages in the heap unless asked to give them back.
void DataSource::ReturnFreedMemory() { ::malloc_trim(0); }

}  // namespace hazeboard::service
