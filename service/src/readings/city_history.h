#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readings/day_block.h"

namespace hazeboard::service {

// The held hours of one city, in time order, as the merged files give them.
struct CityHistory {
  std::string name;
  std::vector<DayEntry> days;  // by day, none empty
  std::size_t hours = 0;       // held hours

  const DayBlock* Day(std::int32_t day) const;
  std::chrono::sys_seconds Latest() const;  // only when `hours` > 0
  std::chrono::sys_seconds Oldest() const;  // likewise

  // Calls `visit(at, block, hourOfDay)` for each held hour from `first` to `last`, in order.
  template <typename Visit>
  void ForEachHour(std::chrono::sys_seconds first, std::chrono::sys_seconds last,
                   Visit&& visit) const {
    for (auto it = FirstDayFrom(DayOf(first)); it != days.end() && it->day <= DayOf(last); ++it) {
      for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
        const auto at = HourAt(it->day, hour);
        if (at >= first && at <= last && it->block->Has(hour)) visit(at, *it->block, hour);
      }
    }
  }

 private:
  std::vector<DayEntry>::const_iterator FirstDayFrom(std::int32_t day) const;
};

}  // namespace hazeboard::service
