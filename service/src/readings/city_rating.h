#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "index/air_quality.h"
#include "index/breakpoints.h"
#include "readings/city_history.h"
#include "readings/readings_csv.h"

namespace hazeboard::service {

// What the service knows about one city, rated at its latest hour.
struct CityReport {
  CityReading latest;
  AirQuality quality;
  // The AQI of each of the 24 hours ending at the latest one, oldest first; nullopt where
  // that hour has no reading or no index.
  std::array<std::optional<int>, kHoursPerDay> lastDay;
};

// Rates the held hour `at`, with the SO2 mean over the 24 hours ending there.
AirQuality AssessHour(const BreakpointTable& table, const CityHistory& city,
                      std::chrono::sys_seconds at, const HourValues& values);

// The report at the city's latest hour; the city holds at least one hour. The hours of
// `before` (the city's report until now) that lie before `changedFrom` keep their index:
// an hour's index depends on that hour and the ones before it only.
CityReport RateCity(const BreakpointTable& table, const CityHistory& city,
                    const CityReport* before = nullptr,
                    std::chrono::sys_seconds changedFrom = std::chrono::sys_seconds::min());

// Held hours from `first` to `last` whose published index differs from the computed one.
std::size_t CountDisagreements(const BreakpointTable& table, const CityHistory& city,
                               std::chrono::sys_seconds first, std::chrono::sys_seconds last);

}  // namespace hazeboard::service
