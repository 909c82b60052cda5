#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "feed/archive_fetch.h"

namespace hazeboard::service {

inline constexpr std::array<FetchResult, 5> kFetchResults{
    FetchResult::Updated, FetchResult::NotModified, FetchResult::Missing, FetchResult::Refused,
    FetchResult::Error};

// "updated", "not_modified", "missing", "refused", "error".
std::string_view FetchResultName(FetchResult result);

// What the feed has done, for /healthz and /metrics.
struct FeedStatus {
  struct Kind {
    std::optional<std::chrono::sys_seconds> lastSuccess;  // a file updated or found unchanged
    std::optional<std::chrono::sys_seconds> lastAttempt;
    std::optional<std::chrono::sys_seconds> nextAttempt;
    std::string lastError;  // of the latest round, with the file's name; "" when it had none
    std::array<std::uint64_t, kFetchResults.size()> fetches{};  // by result
  };

  std::string archive;
  std::array<Kind, kFileKinds.size()> kinds;
  std::uint64_t bytes = 0;
  // The latest round of daily files, backfill included.
  std::chrono::duration<double> lastRound{};

  Kind& Of(FileKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
  const Kind& Of(FileKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
};

// /healthz's "feed" object.
std::string FeedHealthJson(const FeedStatus& status);
// The feed's families of /metrics, in the Prometheus text format.
std::string FeedMetrics(const FeedStatus& status);

}  // namespace hazeboard::service
