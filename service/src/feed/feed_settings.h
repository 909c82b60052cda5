#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hazeboard::service {

// What the feed fetches from where, how often, and what bounds one transfer.
struct FeedSettings {
  std::string archive;                     // base address, http(s), without a trailing slash
  std::optional<std::string> stationList;  // the station list's own address
  std::chrono::minutes every{10};
  int backfillDays = 30;              // days before yesterday fetched where no file is in place
  std::optional<std::string> caFile;  // instead of the system's certificate store
  // A day of the whole network is well under 1 MB; the decoded bytes count.
  std::uint64_t maxBytes = std::uint64_t{50} << 20;
  std::chrono::seconds connectTimeout{20};
  // A transfer slower than stallBytesPerSecond for stallTime is given up: the next round tries
  // again.
  long stallBytesPerSecond = 100;
  std::chrono::seconds stallTime{60};
};

// Why `address` cannot name an archive, or "" when it can: an http:// or https:// address with
// a host, without user or password (addresses are logged), a query or a fragment.
std::string ArchiveAddressError(const std::string& address);

}  // namespace hazeboard::service
