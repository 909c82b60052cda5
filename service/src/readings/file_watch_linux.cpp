#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "readings/file_watch.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

// After an event, further ones are taken in the same wake until the directory has been quiet
// this long (a feed job moving several files, a clean-up removing them), up to the limit.
constexpr int kQuietMs = 20;
constexpr auto kSettleLimit = std::chrono::milliseconds{60};

// A file heard of only through IN_MODIFY (cut short, or written by a writer that keeps it
// open) is read once it has seen no change this long: a writer may pause mid-line.
constexpr std::chrono::milliseconds kWritingQuiet{2000};

// A directory on the way to a file or link is watched for its names alone; one that holds files
// read, for writes too. IN_MODIFY hears of a file cut short or written by a writer that keeps
// it open.
constexpr std::uint32_t kNameEvents = IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                      IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kEvents = kNameEvents | IN_CLOSE_WRITE | IN_MODIFY;

// Filesystems whose changes may come from elsewhere, where inotify stays silent.
bool IsRemote(const std::filesystem::path& directory) {
  struct statfs info {};
  if (::statfs(directory.c_str(), &info) != 0) return false;
  constexpr std::array<unsigned long, 10> kRemote{
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE (sshfs, ...)
      0x01021997,  // 9p
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x73757245,  // Coda
      0x47504653,  // GPFS
  };
  for (const unsigned long type : kRemote) {
    if (static_cast<unsigned long>(info.f_type) == type) return true;
  }
  return false;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return path;
  const auto parent = path.parent_path();
  return parent.empty() ? "." : parent;
}

// Where the path leads now, every symbolic link on the way resolved.
std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved;
}

// Where a symbolic link leads, even when nothing lies there yet (which Resolved does not
// follow).
std::filesystem::path LinkTarget(const std::filesystem::path& link) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return Resolved(link);
  return Resolved(target.is_absolute() ? target : link.parent_path() / target);
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
  auto absolute = std::filesystem::absolute(path).lexically_normal();
  return absolute.has_filename() ? absolute : absolute.parent_path();
}

// A chain of links longer than this is a loop, as the system counts.
constexpr int kMostLinks = 40;

// The holders of one path added to those of others.
template <typename Holders>
void Merge(Holders& into, Holders from) {
  for (auto& [directory, held] : from) {
    auto& kept = into[directory];
    kept.names.merge(held.names);
    kept.contents = kept.contents || held.contents;
  }
}

// A link worth following: a readings entry whose target is a regular file or not there yet
// (a link to a device or a directory is never read, so where it leads need not be watched).
bool IsReadingsLink(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (!IsReadingsName(Utf8Of(entry.path().filename())) || !entry.is_symlink(error)) return false;
  const auto type = std::filesystem::status(entry.path(), error).type();
  return type == std::filesystem::file_type::regular ||
         type == std::filesystem::file_type::not_found;
}

}  // namespace

FileWatch::Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// The directories where a rename would lead the path elsewhere, each with the names there
// that matter: the path's own entry, and every symbolic link on the way to it (in the path or
// in a link's target), as the system follows them. Links on the way are resolved.
FileWatch::Holders FileWatch::HoldersOf(const std::filesystem::path& path) {
  Holders holders;
  std::vector<std::filesystem::path> left;  // components still to follow, the next one last
  const auto take = [&left](const std::filesystem::path& part) {
    std::vector<std::filesystem::path> parts(part.begin(), part.end());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (!it->empty() && *it != "/" && *it != ".") left.push_back(*it);
    }
  };
  const std::filesystem::path absolute = Absolute(path);
  take(absolute.relative_path());
  holders[absolute.parent_path().empty() ? "/" : Resolved(absolute.parent_path())].names.insert(
      Utf8Of(absolute.filename()));
  std::filesystem::path at = "/";
  for (int links = 0; !left.empty();) {
    const std::filesystem::path next = left.back();
    left.pop_back();
    if (next == "..") {
      at = at.parent_path();
      continue;
    }
    std::error_code error;
    const std::filesystem::path entry = at / next;
    if (!std::filesystem::is_symlink(entry, error) || ++links > kMostLinks) {
      at = entry;  // a missing entry too: nothing beyond it can be a link yet
      continue;
    }
    holders[at].names.insert(Utf8Of(next));
    const std::filesystem::path target = std::filesystem::read_symlink(entry, error);
    if (error) break;
    if (target.is_absolute()) at = "/";
    take(target.relative_path());
  }
  return holders;
}

// The holders of the path and, when it is a directory, of each readings link among its
// entries, with the directory the link's target lies in and where that directory's name lies:
// a target replaced or written where it lies, or its directory renamed away, changes what the
// directory serves.
FileWatch::Holders FileWatch::HoldersWithLinks(const std::filesystem::path& path) {
  Holders holders = HoldersOf(path);
  const std::filesystem::path directory = Resolved(path);
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) return holders;
  std::filesystem::directory_iterator entry(directory, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (!IsReadingsLink(*entry)) continue;
    Merge(holders, HoldersOf(entry->path()));
    const std::filesystem::path target = LinkTarget(entry->path());
    Merge(holders, HoldersOf(target.parent_path()));
    Held& lies = holders[target.parent_path()];
    lies.names.insert(Utf8Of(target.filename()));
    lies.contents = true;
  }
  return holders;
}

FileWatch::FileWatch(std::filesystem::path path, std::chrono::milliseconds interval)
    : path_(std::move(path)),
      interval_(interval),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (stop_.Get() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  TryWatch();
}

// Watches the directory the path leads to now (a missing directory's parent until it appears)
// and every directory where a rename would lead the path elsewhere. True when it has just
// placed the first watch or moved it elsewhere: what changed meanwhile was heard by neither.
bool FileWatch::TryWatch() {
  if (inotify_.Get() < 0) return false;
  WatchHolders(HoldersWithLinks(path_));
  const auto directory = DirectoryOf(Resolved(path_));
  if (watch_ >= 0 && directory == watched_) return false;
  if (watch_ >= 0 && !IsHolderWatch(watch_)) ::inotify_rm_watch(inotify_.Get(), watch_);
  watch_ = -1;
  if (IsRemote(directory)) return false;
  // The same directory twice gives the same watch.
  watch_ = ::inotify_add_watch(inotify_.Get(), directory.c_str(), kEvents);
  watched_ = directory;
  return watch_ >= 0;
}

void FileWatch::WatchHolders(const Holders& holders) {
  std::map<std::filesystem::path, HolderWatch> next;
  for (const auto& [directory, held] : holders) {
    const auto was = holders_.find(directory);
    int watch = was != holders_.end() ? was->second.watch : -1;
    const bool more = was != holders_.end() && held.contents && !was->second.held.contents;
    if ((watch < 0 || more) && !IsRemote(directory)) {
      // Added to what the directory is watched for already (as the path's own directory).
      watch = ::inotify_add_watch(inotify_.Get(), directory.c_str(),
                                  (held.contents ? kEvents : kNameEvents) | IN_MASK_ADD);
    }
    next.emplace(directory, HolderWatch{watch, held});
  }
  for (const auto& entry : holders_) {
    const int old = entry.second.watch;
    const bool kept = std::any_of(next.begin(), next.end(),
                                  [old](const auto& held) { return held.second.watch == old; });
    if (old >= 0 && old != watch_ && !kept) ::inotify_rm_watch(inotify_.Get(), old);
  }
  holders_ = std::move(next);
}

bool FileWatch::IsHolderWatch(int watch) const {
  return std::any_of(holders_.begin(), holders_.end(),
                     [watch](const auto& entry) { return entry.second.watch == watch; });
}

void FileWatch::Stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(stop_.Get(), &one, sizeof one);
}

void FileWatch::ReadEvents(Changes& changes) {
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  ssize_t length = 0;
  while ((length = ::read(inotify_.Get(), buffer.data(), buffer.size())) > 0) {
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) changes.all = true;
      const bool named = event->len > 0;
      if (named && (event->mask & IN_MODIFY) != 0) {
        if (IsHeard(event->wd, event->name)) {
          writing_.emplace(event->wd, event->name);
          lastWrite_ = std::chrono::steady_clock::now();
        }
      } else if (named) {
        writing_.erase({event->wd, event->name});  // closed, renamed or gone
      }
      if ((event->mask & IN_IGNORED) != 0) {
        std::erase_if(writing_, [event](const auto& file) { return file.first == event->wd; });
      }
      for (auto& [directory, holder] : holders_) {
        if (event->wd != holder.watch) continue;
        // Beside the path or a link on its way: it may lead elsewhere now. Wait() looks where.
        if (named && holder.held.names.contains(event->name)) changes.all = true;
        if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) == 0) continue;
        // Gone or moved away: watched again where its path leads now.
        if ((event->mask & IN_IGNORED) == 0 && holder.watch != watch_) {
          ::inotify_rm_watch(inotify_.Get(), holder.watch);
        }
        holder.watch = -1;
        changes.all = true;
      }
      if (event->wd != watch_) continue;
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // The directory went or moved away: look until it is back, then watch it again.
        if ((event->mask & IN_IGNORED) == 0) ::inotify_rm_watch(inotify_.Get(), watch_);
        for (auto& [directory, holder] : holders_) {
          if (holder.watch == watch_) holder.watch = -1;
        }
        watch_ = -1;
        changes.all = true;
      } else if (event->len > 0) {
        changes.names.emplace(event->name);
      }
    }
  }
}

// Whether a write to this entry may change what is read.
bool FileWatch::IsHeard(int watch, const std::string& name) const {
  if (watch == watch_ && (IsReadingsName(name) || name == path_.filename())) return true;
  return std::any_of(holders_.begin(), holders_.end(), [&](const auto& entry) {
    return entry.second.watch == watch && entry.second.held.names.contains(name);
  });
}

bool FileWatch::Settle(Changes& changes) {
  const auto end = std::chrono::steady_clock::now() + kSettleLimit;
  pollfd events{inotify_.Get(), POLLIN, 0};
  do {
    ReadEvents(changes);
  } while (watch_ >= 0 && std::chrono::steady_clock::now() < end &&
           ::poll(&events, 1, kQuietMs) > 0);
  // A write not closed: read once the file has been left alone a while, or is closed.
  std::array<pollfd, 2> fds{{{stop_.Get(), POLLIN, 0}, {inotify_.Get(), POLLIN, 0}}};
  while (watch_ >= 0 && !writing_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        lastWrite_ + kWritingQuiet - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if ((fds[0].revents & POLLIN) != 0) return false;
    ReadEvents(changes);
  }
  writing_.clear();
  return true;
}

std::optional<FileWatch::Changes> FileWatch::Wait(bool soon) {
  for (;;) {
    // What changed between the last look and the new watch was heard by neither.
    if (TryWatch()) return Changes{.all = true, .names = {}};
    const bool watching = watch_ >= 0;
    std::array<pollfd, 2> fds{
        {{stop_.Get(), POLLIN, 0}, {watching ? inotify_.Get() : -1, POLLIN, 0}}};
    const int timeout = watching && !soon ? -1 : static_cast<int>(interval_.count());
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if ((fds[0].revents & POLLIN) != 0) return std::nullopt;
    Changes changes;
    if (ready == 0) {
      changes.all = true;  // time for a look
    } else {
      if (!Settle(changes)) return std::nullopt;
      // A switched link: everything is read again from where it leads now.
      if (TryWatch()) changes.all = true;
    }
    return changes;
  }
}

}  // namespace hazeboard::service
