#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace hazeboard::service {

// The entries of a readings directory that are read: *.csv, not hidden.
inline bool IsReadingsName(const std::string& name) {
  return name.size() > 4 && name.ends_with(".csv") && !name.starts_with('.');
}

// Tells the reader of a readings path when something there may have changed. inotify on the
// directory (for one file, the directory holding it: a rename onto the file replaces its
// inode), so a change is seen at once and nothing runs at rest; ReadDirectoryChangesW on
// Windows. Where neither can be had, or would not hear of changes made on another machine
// (network and FUSE mounts), a look every `interval` instead. On Linux a path through symbolic
// links (as its last component or any before it) is watched where it leads and where each link
// lies, so that a link switched to another directory (ln -sfn) is followed; so is each link
// among a watched directory's *.csv entries, and the directory its target lies in. Directories
// that only hold a name on the way are watched for their names, not for writes. A file written
// in place without being closed (truncate(2), a writer keeping it open) is heard of only once
// it has been left alone for a while, so that it is not read half written.
class FileWatch {
 public:
  FileWatch(std::filesystem::path path, std::chrono::milliseconds interval);
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // What may have changed since the last wake.
  struct Changes {
    bool all = false;             // anything: look at every file
    std::set<std::string> names;  // else these entries of the watched directory
  };

  // Blocks until something may have changed (with `soon`, at most `interval`); nullopt once
  // Stop() was called.
  std::optional<Changes> Wait(bool soon = false);
  // From any thread.
  void Stop();

 private:
#ifdef _WIN32
  // The stop event, the watched directory's handle and its pending ReadDirectoryChangesW.
  struct Native;
  struct NativeDelete {
    void operator()(Native* native) const;
  };
  bool TryWatch();
  void Settle(Changes& changes);

  const std::filesystem::path path_;
  const std::chrono::milliseconds interval_;
  std::unique_ptr<Native, NativeDelete> native_;
#else
  // Owns one file descriptor; -1 for none.
  class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int Get() const { return fd_; }

   private:
    int fd_;
  };

  // A directory by resolved path: the names there that lead the path elsewhere, and whether a
  // file read lies there (then writes into it are heard of too, else only its names).
  struct Held {
    std::set<std::string> names;
    bool contents = false;
  };
  using Holders = std::map<std::filesystem::path, Held>;
  struct HolderWatch {
    int watch = -1;  // on inotify_; -1 where it cannot be had
    Held held;
  };

  static Holders HoldersOf(const std::filesystem::path& path);
  static Holders HoldersWithLinks(const std::filesystem::path& path);
  bool TryWatch();
  void WatchHolders(const Holders& holders);
  bool IsHolderWatch(int watch) const;
  bool IsHeard(int watch, const std::string& name) const;
  void ReadEvents(Changes& changes);
  bool Settle(Changes& changes);

  const std::filesystem::path path_;
  const std::chrono::milliseconds interval_;
  Descriptor stop_;                // an eventfd
  Descriptor inotify_;             // -1 where inotify cannot be had
  int watch_ = -1;                 // on inotify_; -1 while looking instead
  std::filesystem::path watched_;  // the directory watch_ is on, every link resolved
  std::map<std::filesystem::path, HolderWatch> holders_;
  // Files last heard of as written to in place, by watch and name: the writer may not be done.
  std::set<std::pair<int, std::string> > writing_;
  std::chrono::steady_clock::time_point lastWrite_;  // of the latest such write
#endif
};

}  // namespace hazeboard::service
