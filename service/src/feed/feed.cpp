#include "feed/feed.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <system_error>
#include <utility>

#include "feed/new_file.h"
#include "readings/file_bounds.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

constexpr std::chrono::hours kStationListEvery{24};
constexpr std::chrono::minutes kFirstBackoff{1};
// Copies checked at once while the next one comes: the reader and the flush cost more than
// the transfer of a daily file over a fast link.
constexpr std::size_t kChecksAtOnce = 3;
// Backfill days the archive did not have, asked again in one round.
constexpr std::size_t kMostMissingAsked = 2;
// A round's city files first: today's is what the window asks for, and must not wait behind a
// station file several times its size.
constexpr std::array<FileKind, 2> kRoundOrder{FileKind::Cities, FileKind::Stations};
// A backfill day's station file first: the last copy's check is the one no transfer overlaps,
// and a city file's is the quicker.
constexpr std::array<FileKind, 2> kBackfillOrder{FileKind::Stations, FileKind::Cities};

std::string DayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::chrono::sys_seconds Seconds(std::chrono::system_clock::time_point at) {
  return std::chrono::floor<std::chrono::seconds>(at);
}

// FNV-1a: the same offset for the same deployment on every start and every build.
std::chrono::seconds OffsetOf(const std::string& archive, const std::filesystem::path& directory,
                              std::chrono::minutes every) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : archive + '\n' + Utf8Of(directory)) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return std::chrono::seconds{static_cast<std::int64_t>(
      hash % static_cast<std::uint64_t>(std::chrono::seconds(every).count()))};
}

// The next of the rounds at `offset` past each multiple of `every` (from the Unix epoch).
std::chrono::system_clock::time_point NextSlot(std::chrono::system_clock::time_point now,
                                               std::chrono::minutes every,
                                               std::chrono::seconds offset) {
  const auto since = Seconds(now).time_since_epoch() - offset;
  const auto slots = since / std::chrono::seconds(every) + 1;
  return std::chrono::system_clock::time_point(slots * std::chrono::seconds(every) + offset);
}

void RemoveLeftovers(const std::filesystem::path& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsTemporaryName(Utf8Of(entry->path().filename()))) {
      std::error_code ignored;
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

// Once per process, before the feed's thread: libcurl's global set-up is not safe to race.
class CurlGlobal {
 public:
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::string ArchiveFileName(FileKind kind, std::chrono::sys_days day) {
  return (kind == FileKind::Cities ? "china_cities_" : "china_sites_") + DayText(day) + ".csv";
}

Feed::Feed(std::filesystem::path directory, FeedSettings settings)
    : directory_(std::move(directory)),
      settings_(std::move(settings)),
      userAgent_(std::string("hazeboard-service/") + HAZEBOARD_VERSION),
      offset_(OffsetOf(settings_.archive, directory_, settings_.every)),
      missing_(settings_.every, kMostMissingAsked) {
  static const CurlGlobal curl;
  RemoveLeftovers(directory_);
  status_.archive = settings_.archive;
  thread_ = std::thread([this] { Run(); });
}

Feed::~Feed() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::string Feed::WritableError(const std::filesystem::path& directory) {
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) return "not a directory";
  try {
    const NewFile probe(TemporaryNameOf(directory / "write-check"));
  } catch (const std::system_error& failure) {
    return failure.code().message();
  }
  return "";
}

FeedStatus Feed::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void Feed::Run() {
  auto nextFiles = std::chrono::system_clock::now();
  auto nextList = nextFiles;
  auto backoff = std::chrono::minutes{0};
  auto listBackoff = backoff;
  const auto afterFailure = [this](std::chrono::minutes& wait) {
    wait = std::clamp(wait * 2, kFirstBackoff, settings_.every);
    return std::chrono::system_clock::now() + wait;
  };
  while (!stopping_) {
    const auto now = std::chrono::system_clock::now();
    const bool filesDue = now >= nextFiles;
    const auto started = std::chrono::steady_clock::now();
    const auto today = std::chrono::floor<std::chrono::days>(ChinaTime(now));
    bool filesOk = true;
    std::optional<ArchiveClient> client;  // one connection for the round
    if (filesDue) {
      std::vector<Target> targets;
      for (const auto day : {today, today - std::chrono::days{1}}) {
        for (const FileKind kind : kRoundOrder) {
          targets.push_back({kind, settings_.archive + "/" + ArchiveFileName(kind, day),
                             ArchiveFileName(kind, day)});
        }
      }
      filesOk = FetchAll(targets, client);
    }
    // The list before the backfill: the stations and the map need it more than old days.
    if (settings_.stationList && now >= nextList && !stopping_) {
      const bool ok = FetchAll(
          {{FileKind::StationList, *settings_.stationList, std::string(kFetchedStationList)}},
          client);
      if (ok) listBackoff = std::chrono::minutes{0};
      nextList = ok ? now + kStationListEvery : afterFailure(listBackoff);
      EndRound(FileKind::StationList, nextList);
    }
    if (filesDue) {
      if (!stopping_) filesOk = FetchAll(Backfill(today), client) && filesOk;
      {
        std::lock_guard lock(mutex_);
        status_.lastRound = std::chrono::steady_clock::now() - started;
      }
      if (filesOk) backoff = std::chrono::minutes{0};
      nextFiles = filesOk ? NextSlot(now, settings_.every, offset_) : afterFailure(backoff);
      EndRound(FileKind::Cities, nextFiles);
      EndRound(FileKind::Stations, nextFiles);
    }
    if (!WaitUntil(settings_.stationList ? std::min(nextFiles, nextList) : nextFiles)) return;
  }
}

// A failure outside any one fetch (no memory for a handle, a listing) fails the round, which
// is tried again later: it never ends the feed's thread.
bool Feed::FetchAll(const std::vector<Target>& targets, std::optional<ArchiveClient>& client) {
  if (targets.empty()) return true;
  // Copies being checked and put in place while the next one comes. The reader holds each
  // whole: together they are never more than one copy at the cap.
  struct Check {
    const Target* target;
    std::uint64_t bytes;
    std::future<FetchOutcome> outcome;
  };
  std::deque<Check> checks;
  std::uint64_t checking = 0;
  bool ok = true;
  bool placed = false;
  // A finished check first, whichever: a city file's ends well before the station file's
  // ahead of it, and its slot can take the next copy at once.
  const auto settle = [&] {
    const auto done = std::find_if(checks.begin(), checks.end(), [](const Check& check) {
      return check.outcome.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
    });
    const auto at = done == checks.end() ? checks.begin() : done;
    Check check = std::move(*at);
    checks.erase(at);
    checking -= check.bytes;
    const FetchOutcome outcome = check.outcome.get();
    placed = placed || outcome.result == FetchResult::Updated;
    ok = Record(*check.target, outcome) && ok;
  };
  try {
    if (!client) client.emplace();
    for (const Target& target : targets) {
      if (stopping_) break;
      {
        std::lock_guard lock(mutex_);
        status_.Of(target.kind).lastAttempt = Seconds(std::chrono::system_clock::now());
      }
      Transferred transferred =
          TransferFile(*client, settings_, userAgent_,
                       {target.address, directory_ / PathOfUtf8(target.name), target.kind,
                        etags_.contains(target.name) ? etags_.at(target.name) : std::string()},
                       stopping_);
      if (!transferred.copy) {
        ok = Record(target, transferred.outcome) && ok;
        continue;
      }
      const std::uint64_t bytes = transferred.copy->bytes;
      while (!checks.empty() &&
             (checks.size() >= kChecksAtOnce || checking + bytes > settings_.maxBytes)) {
        settle();
      }
      checking += bytes;
      checks.push_back(
          {&target, bytes,
           std::async(std::launch::async, [copy = std::move(*transferred.copy)]() mutable {
             return PlaceCopy(copy);
           })});
    }
    while (!checks.empty()) settle();
    if (placed) SyncDirectory(directory_);
    return ok && !stopping_;
  } catch (const std::exception& error) {
    std::string& round = roundErrors_[targets.front().kind];
    if (round.empty()) round = error.what();
    return false;
  }
}

// Oldest-last, one request at a time; a day in place is not asked for again, nor a missing
// one before its wait is over.
std::vector<Feed::Target> Feed::Backfill(std::chrono::sys_days today) {
  std::vector<std::string> names;
  for (int back = 2; back < settings_.backfillDays + 2; ++back) {
    for (const FileKind kind : kBackfillOrder) {
      std::string name = ArchiveFileName(kind, today - std::chrono::days{back});
      if (!IsCopyInPlace(directory_ / PathOfUtf8(name))) names.push_back(std::move(name));
    }
  }
  std::vector<Target> targets;
  for (std::string& name : missing_.ToAsk(names, std::chrono::system_clock::now())) {
    const FileKind kind = name.starts_with("china_cities_") ? FileKind::Cities : FileKind::Stations;
    targets.push_back({kind, settings_.archive + "/" + name, std::move(name)});
  }
  return targets;
}

bool Feed::Record(const Target& target, const FetchOutcome& outcome) {
  const FileKind kind = target.kind;
  const auto now = std::chrono::system_clock::now();
  if (outcome.result == FetchResult::Updated || outcome.result == FetchResult::NotModified) {
    etags_[target.name] = outcome.etag;
    missing_.Found(target.name);
  }
  if (outcome.result == FetchResult::Missing) {
    const auto today = std::chrono::floor<std::chrono::days>(ChinaTime(now));
    if (target.name != ArchiveFileName(kind, today) &&
        target.name != ArchiveFileName(kind, today - std::chrono::days{1})) {
      missing_.Missed(target.name, now);
    }
  }
  const bool failed =
      outcome.result == FetchResult::Error || outcome.result == FetchResult::Refused;
  if (failed && roundErrors_[kind].empty()) roundErrors_[kind] = target.name + ": " + outcome.error;
  std::lock_guard lock(mutex_);
  FeedStatus::Kind& of = status_.Of(kind);
  ++of.fetches[static_cast<std::size_t>(outcome.result)];
  status_.bytes += outcome.bytes;
  if (!failed && outcome.result != FetchResult::Missing) of.lastSuccess = Seconds(now);
  return !failed;
}

// Logged once per change: a failing archive fills no log at every round.
void Feed::EndRound(FileKind kind, std::chrono::system_clock::time_point next) {
  const std::string error = std::exchange(roundErrors_[kind], std::string());
  if (error != logged_[kind]) {
    std::cerr << "hazeboard-service: feed " << FileKindLabel(kind) << ": "
              << (error.empty() ? "fetching again" : error) << std::endl;
    logged_[kind] = error;
  }
  std::lock_guard lock(mutex_);
  FeedStatus::Kind& of = status_.Of(kind);
  of.lastError = error;
  of.nextAttempt = Seconds(next);
}

bool Feed::WaitUntil(std::chrono::system_clock::time_point at) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, at, [this] { return stopping_.load(); });
  return !stopping_;
}

}  // namespace hazeboard::service
