#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "index/concentration.h"
#include "index/pollutant.h"

namespace hazeboard::service {

// One hour's measurements in millionths; nullopt where the cell was empty.
using HourValues = std::array<std::optional<std::int64_t>, kPollutantCount>;

struct AirQuality {
  // nullopt: not measured, or above the row's end (the 8-hour ozone mean only). The 8-hour
  // mean's sub-index is for display: it takes no part in the AQI or `core`.
  std::array<std::optional<int>, kPollutantCount> subIndex;
  bool so2FromDailyMean = false;  // the hour's SO2 was above the 1-hour row
  std::optional<int> aqi;         // nullopt when no sub-index exists
  std::string
      core;  // primary pollutants (PM10, PM2.5, SO2, NO2, CO, O3 order), or "—" at 50 and below
};

// The sub-index of `micros` on a breakpoint row; above its last breakpoint, capped at 500.
std::optional<int> CappedIndex(std::span<const int> row, std::int64_t micros);

// Sets `aqi` to the largest sub-index of the pollutants in `counted`, and `core` to those of
// them that reach it (in that order, each as `name` gives it), or to "—" at 50 and below.
void SetAqiAndCore(AirQuality& quality, std::span<const Pollutant> counted,
                   std::string_view (*name)(Pollutant));

// Rates one hour. `so2DailyMean` is the mean SO2 of the 24 hours ending at that hour; it is
// read only when the hour's SO2 lies above the 1-hour row.
AirQuality Assess(const BreakpointTable& table, const HourValues& hour, Ratio so2DailyMean);

}  // namespace hazeboard::service
