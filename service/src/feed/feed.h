#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feed/archive_fetch.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"
#include "feed/missing_days.h"

namespace hazeboard::service {

// A day's file as the archive and the data directory name it: china_cities_YYYYMMDD.csv or
// china_sites_YYYYMMDD.csv.
std::string ArchiveFileName(FileKind kind, std::chrono::sys_days day);
// What the fetched station list is called in the data directory.
inline constexpr std::string_view kFetchedStationList = "station-list.csv";

// Keeps the data directory supplied from an archive of the network's daily files, on a thread
// of its own: each round today's and yesterday's city and station files (China time, as the
// network dates them), the station list when due (at start, then once a day), then the days
// before yesterday that have no file yet (the shipped sample's days count as none). A day the
// archive does not have is asked again later (MissingDays).
// Each copy is checked and put in place while the next one comes. Rounds come every `every` at an
// offset fixed per deployment; a failing round is tried again sooner, doubling the wait up to
// `every`. It only ever writes a file beside the old one and renames it into place, so the data
// directory's watch is its one way in. Temporary files a crash left are removed first.
class Feed {
 public:
  Feed(std::filesystem::path directory, FeedSettings settings);
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  // Cuts a transfer in flight, whose temporary file goes.
  ~Feed();

  FeedStatus Status() const;

  // Why the feed cannot write into `directory`, or "" when it can: tried with a file of the
  // temporary files' kind, which a start after a crash removes.
  static std::string WritableError(const std::filesystem::path& directory);

 private:
  struct Target {
    FileKind kind;
    std::string address;
    std::string name;  // in the data directory
  };

  void Run();
  // Whether every fetch went without an error (a missing file is none). `client` is made at
  // the first fetch, and kept for the next call's.
  bool FetchAll(const std::vector<Target>& targets, std::optional<ArchiveClient>& client);
  std::vector<Target> Backfill(std::chrono::sys_days today);
  // Whether the fetch went without an error.
  bool Record(const Target& target, const FetchOutcome& outcome);
  void EndRound(FileKind kind, std::chrono::system_clock::time_point next);
  bool WaitUntil(std::chrono::system_clock::time_point at);

  const std::filesystem::path directory_;
  const FeedSettings settings_;
  const std::string userAgent_;
  const std::chrono::seconds offset_;  // of the rounds within `every`

  // The feed's thread only.
  std::map<std::string, std::string> etags_;  // by file name
  MissingDays missing_;
  std::map<FileKind, std::string> roundErrors_;
  std::map<FileKind, std::string> logged_;  // the state last logged

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  FeedStatus status_;

  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace hazeboard::service
