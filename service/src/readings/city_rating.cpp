#include "readings/city_rating.h"

#include <cstdint>
#include <vector>

#include "text/time_text.h"

namespace hazeboard::service {
namespace {

constexpr std::chrono::hours kDay{kHoursPerDay};
constexpr std::chrono::hours kOneHour{1};

Ratio So2DailyMean(const CityHistory& city, std::chrono::sys_seconds at) {
  std::vector<std::int64_t> so2;
  city.ForEachHour(at - kDay + std::chrono::hours{1}, at,
                   [&so2](auto, const DayBlock& block, std::size_t hour) {
                     if (const auto v = block.Values(hour)[IndexOf(Pollutant::So2)])
                       so2.push_back(*v);
                   });
  return MeanOfMicros(so2);
}

}  // namespace

AirQuality AssessHour(const BreakpointTable& table, const CityHistory& city,
                      std::chrono::sys_seconds at, const HourValues& values) {
  // The daily mean is read only for an hour above the 1-hour row, so only then is it summed.
  const auto& so2 = values[IndexOf(Pollutant::So2)];
  const bool needsMean = so2 && !IndexOnRow(table.so2_1h, Ratio{*so2, kMicrosPerUnit});
  return Assess(table, values, needsMean ? So2DailyMean(city, at) : Ratio{});
}

CityReport RateCity(const BreakpointTable& table, const CityHistory& city, const CityReport* before,
                    std::chrono::sys_seconds changedFrom) {
  const auto latest = city.Latest();
  const DayBlock& block = *city.Day(DayOf(latest));
  const std::size_t hour = HourOfDay(latest);
  CityReport report;
  report.latest = {city.name, TimeText(latest), latest, block.Values(hour),
                   block.PublishedAqi(hour)};
  report.quality = AssessHour(table, city, latest, report.latest.values);
  const auto first = latest - kDay + std::chrono::hours{1};
  const auto beforeFirst =
      before != nullptr ? before->latest.at - kDay + std::chrono::hours{1} : latest;
  city.ForEachHour(first, latest, [&](auto at, const DayBlock& b, std::size_t h) {
    const auto slot = static_cast<std::size_t>((at - first) / std::chrono::hours{1});
    if (at < changedFrom && at >= beforeFirst && at <= before->latest.at) {
      report.lastDay[slot] =
          before->lastDay[static_cast<std::size_t>((at - beforeFirst) / kOneHour)];
    } else {
      report.lastDay[slot] = AssessHour(table, city, at, b.Values(h)).aqi;
    }
  });
  return report;
}

std::size_t CountDisagreements(const BreakpointTable& table, const CityHistory& city,
                               std::chrono::sys_seconds first, std::chrono::sys_seconds last) {
  std::size_t count = 0;
  city.ForEachHour(first, last, [&](auto at, const DayBlock& block, std::size_t hour) {
    const auto published = block.PublishedAqi(hour);
    if (!published) return;
    const auto served = AssessHour(table, city, at, block.Values(hour)).aqi;
    if (served && *served != *published) ++count;
  });
  return count;
}

}  // namespace hazeboard::service
