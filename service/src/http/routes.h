#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/feed.h"
#include "http/request_metrics.h"
#include "index/breakpoints.h"
#include "pages/page_memo.h"
#include "pages/stale_mark.h"
#include "readings/data_source.h"

namespace hazeboard::service {

inline constexpr std::chrono::hours kDefaultStaleAfter{3};

struct ServiceSettings {
  Standard standard = Standard::Hj633_2012;
  std::string latestVersion = "1.0.20150424";
  std::optional<std::string> trustedProxy;  // canonical address text
  // /healthz says "stale" once the newest hour is older than this, and a station's hour this
  // old is shown as stale; zero: never.
  std::chrono::seconds staleAfter = kDefaultStaleAfter;
  unsigned threads = 1;  // serving requests, several at once
};

// The program's requests are a few hundred bytes; a head beyond this is an attack or a
// mistake, and refusing it bounds what one connection makes us hold.
inline constexpr std::size_t kMaxRequestHeadBytes = 8 * 1024;
inline constexpr std::size_t kMaxHeaderFields = 64;

// The station lists and city pages' station tables kept made: every city's in both formats.
inline constexpr std::size_t kKeptStationLists = 1024;

// One request as the transport read it; the views live as long as the call that answers it.
struct Request {
  std::string_view method;
  std::string_view target;   // as sent: path and query, nothing decoded
  std::string_view path;     // the target's path, percent-decoded
  std::string_view version;  // "HTTP/1.1"
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // in the order sent
  std::string_view peer;  // the connection's remote address
  // The address and port the connection came to, as an authority ("127.0.0.1:8080",
  // "[::1]:8080"); given only for an absolute-form target, the one route that needs it.
  std::string_view local;

  // The values of every field called `name` (any case), in order.
  std::vector<std::string_view> HeaderValues(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the transport leaves it out for HEAD
  // Instead of `body`: bytes made once and shared, sent as they are, without a copy.
  std::shared_ptr<const std::string> made;
};

// Every route of the service over the data of `data`, which must outlive it. Knows HTTP's
// rules (methods, conditions, cache headers) but not how bytes reach the network. Answers on
// any thread, several at once. The replies made of every city or every station (the ranking
// page, the map, the station lists, a city page's station table) are made once per data set,
// at their first request.
class Routes {
 public:
  // /healthz and /metrics also tell of `feed`, where given (it must outlive them too).
  Routes(const DataSource& data, ServiceSettings settings, const Feed* feed = nullptr);
  Routes(const Routes&) = delete;
  Routes& operator=(const Routes&) = delete;

  Reply Answer(const Request& request) const;

 private:
  Reply Dispatch(const Request& request, std::string_view path, std::string_view& route) const;
  Reply Aqi(const DataSet& current, std::string_view query) const;
  Reply City(const std::shared_ptr<const DataSet>& current, std::string_view query,
             const StaleMark& stale) const;
  Reply History(const DataSet& current, std::string_view query, bool daily) const;
  // A 200 is made: its body and entity tag come with it, for Cacheable.
  Reply Stations(const std::shared_ptr<const DataSet>& current, std::string_view query,
                 const StaleMark& stale, std::optional<std::string>& etag) const;
  Reply StationPage(const DataSet& current, std::string_view query) const;
  Reply Update(std::string_view query) const;
  Reply Address(const Request& request) const;

  const DataSource& data_;
  const ServiceSettings settings_;
  const Feed* const feed_;
  mutable RequestMetrics metrics_;
  mutable PageMemo rankingPage_;
  mutable PageMemo mapPage_;
  // By format and city ("" for every station), and by city: a few hundred of each, small but
  // for the list of every station.
  mutable PageMemo stationLists_{kKeptStationLists};
  mutable PageMemo cityStations_{kKeptStationLists};
};

}  // namespace hazeboard::service
