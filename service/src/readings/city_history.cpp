#include "readings/city_history.h"

#include <algorithm>

namespace hazeboard::service {

std::int32_t RunOf(std::int32_t day) {
  return day >= 0 ? day / kRunDays : -((-day - 1) / kRunDays) - 1;
}

std::vector<std::shared_ptr<const DayRun>>::const_iterator CityHistory::FirstRunFrom(
    std::int32_t key) const {
  return std::lower_bound(
      runs.begin(), runs.end(), key,
      [](const std::shared_ptr<const DayRun>& run, std::int32_t k) { return run->key < k; });
}

const DayBlock* CityHistory::Day(std::int32_t day) const {
  const auto run = FirstRunFrom(RunOf(day));
  if (run == runs.end() || (*run)->key != RunOf(day)) return nullptr;
  const auto& days = (*run)->days;
  const auto it =
      std::lower_bound(days.begin(), days.end(), day,
                       [](const DayEntry& entry, std::int32_t d) { return entry.day < d; });
  return it == days.end() || it->day != day ? nullptr : it->block.get();
}

std::chrono::sys_seconds CityHistory::Latest() const {
  const DayEntry& last = runs.back()->days.back();
  for (std::size_t hour = kHoursPerDay; hour-- > 0;) {
    if (last.block->Has(hour)) return HourAt(last.day, hour);
  }
  return HourAt(last.day, 0);
}

std::optional<std::chrono::sys_seconds> CityHistory::LatestUpTo(
    std::chrono::sys_seconds limit) const {
  const std::int32_t lastDay = DayOf(limit);
  // From the end: the readers let no hour lie more than a day ahead, so this stops soon.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    for (auto entry = (*run)->days.rbegin(); entry != (*run)->days.rend(); ++entry) {
      if (entry->day > lastDay) continue;
      for (std::size_t hour = kHoursPerDay; hour-- > 0;) {
        const auto at = HourAt(entry->day, hour);
        if (at <= limit && entry->block->Has(hour)) return at;
      }
    }
  }
  return std::nullopt;
}

std::chrono::sys_seconds CityHistory::Oldest() const {
  const DayEntry& first = runs.front()->days.front();
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
    if (first.block->Has(hour)) return HourAt(first.day, hour);
  }
  return HourAt(first.day, 0);
}

}  // namespace hazeboard::service
