#include "index/air_quality.h"

#include <algorithm>
#include <array>

namespace hazeboard::service {
namespace {

constexpr int kTopIndex = 500;
constexpr int kCleanAirLimit = 50;  // no primary pollutant at or below it
constexpr std::string_view kNoPrimaryPollutant = "—";

// The pollutants that make up the hourly AQI, in the order the national network lists tied
// primary pollutants. The 8-hour ozone mean is not among them: the network's hourly index
// leaves it out.
constexpr std::array<Pollutant, 6> kHourlyIndexOrder{Pollutant::Pm10, Pollutant::Pm2_5,
                                                     Pollutant::So2,  Pollutant::No2,
                                                     Pollutant::Co,   Pollutant::O3};

Ratio AsRatio(std::int64_t micros) { return {micros, kMicrosPerUnit}; }

}  // namespace

std::optional<int> CappedIndex(std::span<const int> row, std::int64_t micros) {
  return IndexOnRow(row, AsRatio(micros)).value_or(kTopIndex);
}

void SetAqiAndCore(AirQuality& quality, std::span<const Pollutant> counted,
                   std::string_view (*name)(Pollutant)) {
  for (const Pollutant p : counted) {
    if (const auto& index = quality.subIndex[IndexOf(p)]) {
      quality.aqi = std::max(quality.aqi.value_or(0), *index);
    }
  }
  if (!quality.aqi) return;
  if (*quality.aqi <= kCleanAirLimit) {
    quality.core = kNoPrimaryPollutant;
    return;
  }
  for (const Pollutant p : counted) {
    if (quality.subIndex[IndexOf(p)] != quality.aqi) continue;
    if (!quality.core.empty()) quality.core += ',';
    quality.core += name(p);
  }
}

AirQuality Assess(const BreakpointTable& table, const HourValues& hour, Ratio so2DailyMean) {
  AirQuality result;
  auto& sub = result.subIndex;
  const auto value = [&hour](Pollutant p) { return hour[IndexOf(p)]; };

  // The hour's particles are read against their 24-hour rows, the gases against their 1-hour
  // rows, as hourly releases do.

  if (const auto v = value(Pollutant::Pm2_5)) {
    sub[IndexOf(Pollutant::Pm2_5)] = CappedIndex(table.pm2_5_24h, *v);
  }
  if (const auto v = value(Pollutant::Pm10)) {
    sub[IndexOf(Pollutant::Pm10)] = CappedIndex(table.pm10_24h, *v);
  }
  if (const auto v = value(Pollutant::So2)) {
    // The 1-hour row stops at 800: higher hours are rated by the daily mean instead.
    std::optional<int> index = IndexOnRow(table.so2_1h, AsRatio(*v));
    if (!index) {
      result.so2FromDailyMean = true;
      index = IndexOnRow(table.so2_24h, so2DailyMean).value_or(kTopIndex);
    }
    sub[IndexOf(Pollutant::So2)] = index;
  }
  if (const auto v = value(Pollutant::No2))
    sub[IndexOf(Pollutant::No2)] = CappedIndex(table.no2_1h, *v);
  if (const auto v = value(Pollutant::Co))
    sub[IndexOf(Pollutant::Co)] = CappedIndex(table.co_1h, *v);
  if (const auto v = value(Pollutant::O3))
    sub[IndexOf(Pollutant::O3)] = CappedIndex(table.o3_1h, *v);
  if (const auto v = value(Pollutant::O3_8h)) {
    // Shown beside the hour's values only; above the 8-hour row's end it has none.
    sub[IndexOf(Pollutant::O3_8h)] = IndexOnRow(table.o3_8h, AsRatio(*v));
  }

  SetAqiAndCore(result, kHourlyIndexOrder, PollutantName);
  return result;
}

}  // namespace hazeboard::service
