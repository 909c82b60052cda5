#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "index/air_quality.h"
#include "index/breakpoints.h"
#include "index/pollutant.h"

namespace hazeboard::service {

// A day's hours by hour of day, 00:00 to 23:00; nullopt where that hour has no reading.
using DayHours = std::array<std::optional<HourValues>, 24>;

// A pollutant needs this many measured hours in a day for a daily value.
inline constexpr std::size_t kMinHoursPerDay = 20;

// The daily index of one day. The values are indexed as the pollutants, but the O3 slot holds
// the daily maximum 1-hour value and the O3_8h slot the daily maximum 8-hour mean.
struct DailyQuality {
  HourValues values;   // millionths, rounded as published; nullopt: too few hours
  AirQuality quality;  // `core` names the two ozone values O3_1h and O3_8h
};

DailyQuality RateDay(const BreakpointTable& table, const DayHours& hours);

// The daily reply's column for a slot: the hourly column, or o3_1h_max and o3_8h_max.
std::string_view DailyColumn(Pollutant p);

// The name of a slot in `core`.
std::string_view DailyName(Pollutant p);

}  // namespace hazeboard::service
