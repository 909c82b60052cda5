#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "index/breakpoints.h"
#include "readings/data_set.h"
#include "readings/file_watch.h"
#include "readings/network_store.h"

namespace hazeboard::service {

inline constexpr std::chrono::days kDefaultKeep{400};

// The readings: one file, or every *.csv file of a directory merged in name order. Loaded at
// construction and again whenever a file appears, changes or goes (heard of through FileWatch,
// or looked for every `pollInterval` where it cannot hear, on a thread of its own), so a feed
// job may write at any time, best by writing a new file and renaming it into place. Only the
// files that changed are read again. A file that cannot be used keeps its last good contents
// and is named in LastError(); when no file is usable the last good data stays. Hours more
// than `keep` before the latest one not ahead of the clock (China time, as the files) are
// dropped from memory; when that cutoff moves back, every file is read again. Only regular
// files are read; one that cannot be opened or read is tried again at each look, and so is a
// directory that could not be listed, whose files meanwhile stay as they were. A symbolic link
// that leads to no file is named in LastError() and tried again in the same way.
class DataSource {
 public:
  DataSource(std::filesystem::path path, Standard standard,
             std::chrono::milliseconds pollInterval = std::chrono::seconds{1},
             std::chrono::days keep = kDefaultKeep);
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  ~DataSource();

  // Never null; empty until a file could be used.
  std::shared_ptr<const DataSet> Current() const;

  // How the loads went, for the metrics.
  struct LoadStats {
    // Files the latest load could not use, by the kind their header names; those that name
    // none (or could not be read) under nullopt.
    std::map<std::optional<FileKind>, std::size_t> refused;
    std::chrono::duration<double> lastLoad{};
    std::uint64_t loads = 0;
  };
  LoadStats Stats() const;

  // Calls `listener` with the current data set, then with each new one, on the thread that
  // loaded it, so that what is made once per data set is ready before a request asks.
  using Listener = std::function<void(const std::shared_ptr<const DataSet>&)>;
  void Listen(Listener listener) const;
  // Why the latest load failed, or "" when every file could be used. For one file without its
  // path; for a directory each failing file's name and why.
  std::string LastError() const;
  const std::filesystem::path& Path() const { return path_; }

 private:
  // Identity and state of the file: a rename onto it changes the inode even when size and
  // (coarse) modification time stay the same; a chmod changes only the mode and change time,
  // and can make a file readable that was not.
  struct Stamp {
    bool exists = false;
    bool directory = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool dangling = false;  // a symbolic link that leads to no file
    bool operator==(const Stamp&) const = default;
    // An entry the directory's files count: a file, or a link meant to lead to one.
    bool Listed() const { return (exists || dangling) && !directory; }
  };

  // The files' stamps by name: for a directory its *.csv files, else the one file under "".
  using Stamps = std::map<std::string, Stamp>;

  struct LoadedFile {
    Stamp stamp;
    bool stored = false;                  // its last good contents are in the store
    std::string error;                    // why its latest version could not be used
    std::optional<FileKind> refusedKind;  // what that version's header names
    bool retry = false;  // it could not be opened or read: tried again at the next look
  };

  // Both in data_source_<system>.cpp.
  static Stamp StampOf(const std::filesystem::path& path);
  static void ReturnFreedMemory();
  // StampOf, or for a symbolic link that leads to no file a stamp saying so.
  static Stamp EntryStamp(const std::filesystem::path& path);
  // nullopt when the directory could not be listed.
  std::optional<Stamps> StampsNow() const;
  // The stamps as loaded, with those of `names` (entries of the directory) taken again; after
  // a failed listing, a new listing.
  std::optional<Stamps> StampsOf(const std::set<std::string>& names) const;
  // Loads what changed, or after a failed listing keeps what is loaded and tries again later.
  void LoadNow(const std::optional<Stamps>& stamps);
  void Load(const Stamps& stamps);
  bool AnyRetry() const;
  void Watch();

  const std::filesystem::path path_;
  // Touched by the constructor, then by the watcher thread only.
  Stamps loadedStamps_;
  bool listingFailed_ = false;  // the latest listing failed: the next look lists again
  std::map<std::string, LoadedFile> files_;
  NetworkStore store_;

  mutable std::mutex mutex_;
  std::shared_ptr<const DataSet> current_;
  std::string lastError_;
  LoadStats stats_;

  mutable std::mutex
      listenerMutex_;  // held while the listener runs, so it is never called twice at once
  mutable Listener listener_;

  FileWatch watch_;
  std::thread watcher_;  // last: it starts once everything above exists
};

}  // namespace hazeboard::service
