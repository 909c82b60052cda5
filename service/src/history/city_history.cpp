#include "history/city_history.h"

#include <algorithm>
#include <cstdint>

namespace hazeboard::service {
namespace {

using std::chrono::hours;

hours Hours(std::size_t n) { return hours{static_cast<hours::rep>(n)}; }

// The hours in `held` (in time order) after `from`, up to and including `to`.
std::span<const CityHour> Between(std::span<const CityHour> held, std::chrono::sys_seconds from,
                                  std::chrono::sys_seconds to) {
  const auto after = [](std::chrono::sys_seconds at, const CityHour& hour) { return at < hour.at; };
  const auto begin = std::upper_bound(held.begin(), held.end(), from, after);
  const auto end = std::upper_bound(begin, held.end(), to, after);
  return {begin, end};
}

}  // namespace

std::vector<RatedHour> HourHistory(const DataSet& data, const CityReport& city,
                                   const BreakpointTable& table, std::size_t count) {
  const auto last = city.latest.at;
  const auto first = last - Hours(count - 1);
  // The SO2 of the day before the first hour takes part in its rating.
  const std::vector<CityHour> held = data.HoursOf(city, first - hours{kHoursPerDay - 1}, last);
  std::vector<RatedHour> rated;
  rated.reserve(count);
  for (std::size_t slot = 0; slot < count; ++slot) {
    const auto at = first + Hours(slot);
    RatedHour& hour = rated.emplace_back(RatedHour{at, std::nullopt, {}});
    const auto day = Between(held, at - hours{kHoursPerDay}, at);
    if (day.empty() || day.back().at != at) continue;
    std::vector<std::int64_t> so2;
    for (const CityHour& h : day) {
      if (const auto& v = h.values[IndexOf(Pollutant::So2)]) so2.push_back(*v);
    }
    hour.values = day.back().values;
    hour.quality = Assess(table, *hour.values, MeanOfMicros(so2));
  }
  return rated;
}

std::vector<RatedDay> DayHistory(const DataSet& data, const CityReport& city,
                                 const BreakpointTable& table, std::size_t count) {
  const auto lastDay = std::chrono::floor<std::chrono::days>(city.latest.at);
  const auto firstDay = lastDay - std::chrono::days{static_cast<std::chrono::days::rep>(count - 1)};
  const std::vector<CityHour> held =
      data.HoursOf(city, firstDay, lastDay + hours{kHoursPerDay} - std::chrono::seconds{1});
  std::vector<RatedDay> rated;
  rated.reserve(count);
  auto next = held.begin();
  for (std::size_t slot = 0; slot < count; ++slot) {
    const std::chrono::sys_days date =
        firstDay + std::chrono::days{static_cast<std::chrono::days::rep>(slot)};
    DayHours dayHours;
    for (; next != held.end() && next->at < date + std::chrono::days{1}; ++next) {
      const auto hourOfDay = std::chrono::floor<hours>(next->at - date).count();
      dayHours[static_cast<std::size_t>(hourOfDay)] = next->values;
    }
    rated.push_back({date, RateDay(table, dayHours)});
  }
  return rated;
}

}  // namespace hazeboard::service
