#pragma once

#include <chrono>
#include <string_view>

#include "readings/city_rating.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// Where a station's latest hour turns stale: older than --stale-after, as /healthz judges the
// data's age. `before` is a whole hour, as the stations' hours are, so it moves at most hourly
// and a page made with it stays right until the clock reaches the next hour: a memo of such a
// page keys on it.
struct StaleMark {
  std::chrono::sys_seconds before = std::chrono::sys_seconds::min();  // min(): none is stale
  // When `before` took its value: a page made with it may differ from one made earlier.
  std::chrono::system_clock::time_point since{};

  bool Stale(const CityReport* report) const {
    return report != nullptr && report->latest.at < before;
  }
};

// The mark at `now`; none with a zero `staleAfter`, nor over sample stations, whose dates are
// fixed.
StaleMark StaleMarkAt(const DataSet& stationHours, std::chrono::seconds staleAfter,
                      std::chrono::system_clock::time_point now);

// What follows an old hour wherever it is shown.
inline constexpr std::string_view kStaleNote = " 已过时";

}  // namespace hazeboard::service
