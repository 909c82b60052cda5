#include "readings/city_history.h"

#include <algorithm>

namespace hazeboard::service {

std::vector<DayEntry>::const_iterator CityHistory::FirstDayFrom(std::int32_t day) const {
  return std::lower_bound(days.begin(), days.end(), day,
                          [](const DayEntry& entry, std::int32_t d) { return entry.day < d; });
}

const DayBlock* CityHistory::Day(std::int32_t day) const {
  const auto it = FirstDayFrom(day);
  return it == days.end() || it->day != day ? nullptr : it->block.get();
}

std::chrono::sys_seconds CityHistory::Latest() const {
  const DayEntry& last = days.back();
  for (std::size_t hour = kHoursPerDay; hour-- > 0;) {
    if (last.block->Has(hour)) return HourAt(last.day, hour);
  }
  return HourAt(last.day, 0);
}

std::chrono::sys_seconds CityHistory::Oldest() const {
  const DayEntry& first = days.front();
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
    if (first.block->Has(hour)) return HourAt(first.day, hour);
  }
  return HourAt(first.day, 0);
}

}  // namespace hazeboard::service
