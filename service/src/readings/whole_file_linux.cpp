#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "readings/whole_file.h"

namespace hazeboard::service {
namespace {

// Owns one file descriptor.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, ReadFailure& failure) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) {
    failure = {"cannot open the file", true};
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    failure = {"not a regular file", false};
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(
      static_cast<std::uintmax_t>(status.st_size), kMaxReadingsFileSize + 1)));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = {"cannot read the file", true};
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxReadingsFileSize) {
      failure = {"the file is larger than 64 MiB", false};
      return std::nullopt;
    }
  }
}

}  // namespace hazeboard::service
