#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readings/day_block.h"

namespace hazeboard::service {

// Days are grouped in runs of this many, so that a change copies one run, not a city's years.
inline constexpr std::int32_t kRunDays = 32;

std::int32_t RunOf(std::int32_t day);

// The held days of one city within one run, shared between data sets while it is unchanged.
struct DayRun {
  std::int32_t key = 0;        // RunOf each of its days
  std::vector<DayEntry> days;  // by day, none empty
};

// The held hours of one city, in time order, as the merged files give them.
struct CityHistory {
  std::string name;
  std::vector<std::shared_ptr<const DayRun>> runs;  // by key, none empty
  std::size_t hours = 0;                            // held hours

  const DayBlock* Day(std::int32_t day) const;
  std::chrono::sys_seconds Latest() const;  // only when `hours` > 0
  std::chrono::sys_seconds Oldest() const;  // likewise
  // The latest held hour no later than `limit`, or nullopt.
  std::optional<std::chrono::sys_seconds> LatestUpTo(std::chrono::sys_seconds limit) const;

  // Calls `visit(at, block, hourOfDay)` for each held hour from `first` to `last`, in order.
  template <typename Visit>
  void ForEachHour(std::chrono::sys_seconds first, std::chrono::sys_seconds last,
                   Visit&& visit) const {
    const std::int32_t firstDay = DayOf(first);
    const std::int32_t lastDay = DayOf(last);
    for (auto run = FirstRunFrom(RunOf(firstDay)); run != runs.end(); ++run) {
      for (const DayEntry& entry : (*run)->days) {
        if (entry.day < firstDay) continue;
        if (entry.day > lastDay) return;
        for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
          const auto at = HourAt(entry.day, hour);
          if (at >= first && at <= last && entry.block->Has(hour)) visit(at, *entry.block, hour);
        }
      }
    }
  }

  std::vector<std::shared_ptr<const DayRun>>::const_iterator FirstRunFrom(std::int32_t key) const;
};

}  // namespace hazeboard::service
