#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "index/air_quality.h"
#include "index/breakpoints.h"
#include "index/daily_index.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// One hour of a city's history, rated as its latest hour is.
struct RatedHour {
  std::chrono::sys_seconds at;
  std::optional<HourValues> values;  // nullopt: no reading that hour
  AirQuality quality;                // empty without a reading
};

struct RatedDay {
  std::chrono::sys_days date;
  DailyQuality daily;
};

// The `count` hours ending at the city's latest one, oldest first, one an hour.
std::vector<RatedHour> HourHistory(const DataSet& data, const CityReport& city,
                                   const BreakpointTable& table, std::size_t count);

// The `count` days ending with the date of the city's latest hour, oldest first, one a day.
std::vector<RatedDay> DayHistory(const DataSet& data, const CityReport& city,
                                 const BreakpointTable& table, std::size_t count);

}  // namespace hazeboard::service
