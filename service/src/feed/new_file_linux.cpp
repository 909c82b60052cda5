#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "feed/new_file.h"

namespace hazeboard::service {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void SyncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open the data directory");
  const int synced = ::fsync(fd);
  ::close(fd);
  if (synced != 0) Fail("cannot flush the data directory");
}

// World-readable as the files beside it, whatever the umask of a service that only reads.
NewFile::NewFile(std::filesystem::path path)
    : path_(std::move(path)),
      fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) {
  if (fd_ < 0) Fail("cannot create a temporary file");
  ::fchmod(fd_, 0644);
}

NewFile::~NewFile() {
  Close();
  if (!placed_) ::unlink(path_.c_str());
}

void NewFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// A failure here shows again at the flush that counts, in Finish.
void NewFile::StartFlush() { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

void NewFile::Finish(std::optional<std::chrono::sys_seconds> modified) {
  if (modified) {
    const timespec at{static_cast<time_t>(modified->time_since_epoch().count()), 0};
    const timespec times[2] = {at, at};
    if (::futimens(fd_, times) != 0) Fail("cannot set the file's time");
  }
  if (::fsync(fd_) != 0) Fail("cannot flush");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("cannot close");
}

void NewFile::Replace(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) Fail("cannot rename into place");
  placed_ = true;
}

void NewFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace hazeboard::service
