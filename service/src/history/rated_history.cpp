#include "history/rated_history.h"

#include "readings/city_rating.h"

namespace hazeboard::service {
namespace {

using std::chrono::hours;

hours Hours(std::size_t n) { return hours{static_cast<hours::rep>(n)}; }

}  // namespace

std::vector<RatedHour> HourHistory(const DataSet& data, const CityReport& city,
                                   const BreakpointTable& table, std::size_t count) {
  const auto last = city.latest.at;
  const auto first = last - Hours(count - 1);
  std::vector<RatedHour> rated;
  rated.reserve(count);
  for (std::size_t slot = 0; slot < count; ++slot) {
    rated.push_back(RatedHour{first + Hours(slot), std::nullopt, {}});
  }
  const CityHistory* history = data.HistoryOf(city.latest.city);
  if (history == nullptr) return rated;
  // Each held hour is rated as the city's latest one is.
  history->ForEachHour(first, last, [&](auto at, const DayBlock& block, std::size_t hour) {
    RatedHour& slot = rated[static_cast<std::size_t>((at - first) / hours{1})];
    slot.values = block.Values(hour);
    slot.quality = AssessHour(table, *history, at, *slot.values);
  });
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
