#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "index/breakpoints.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// The readings file, loaded at construction and again whenever it changes (checked every
// `pollInterval` on a thread of its own), so a feed job may replace it at any time, best by
// writing a new file and renaming it over the old one. A file that cannot be used leaves the
// last good data in place.
class DataSource {
 public:
  DataSource(std::filesystem::path path, Standard standard,
             std::chrono::milliseconds pollInterval = std::chrono::seconds{1});
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  ~DataSource();

  // Never null; empty until a file could be used.
  std::shared_ptr<const DataSet> Current() const;
  // Why the latest load failed (without the path), or "" when it succeeded.
  std::string LastError() const;
  const std::filesystem::path& Path() const { return path_; }

 private:
  // Identity and state of the file: a rename onto it changes the inode even when size and
  // (coarse) modification time stay the same.
  struct Stamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };

  Stamp StampNow() const;
  void Load();
  void Watch(std::stop_token stop);

  const std::filesystem::path path_;
  const Standard standard_;
  const std::chrono::milliseconds pollInterval_;
  Stamp loadedStamp_;  // touched by the constructor, then by the watcher thread only

  mutable std::mutex mutex_;
  std::shared_ptr<const DataSet> current_;
  std::string lastError_;

  std::mutex wakeMutex_;
  std::condition_variable_any wake_;
  std::jthread watcher_;  // last: it starts once everything above exists
};

}  // namespace hazeboard::service
