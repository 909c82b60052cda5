#include "index/daily_index.h"

#include <algorithm>
#include <span>

namespace hazeboard::service {
namespace {

constexpr std::size_t kWindowHours = 8;
// An 8-hour mean needs 6 of its hours, and the daily maximum 14 valid means among the 17
// windows that lie within the day (GB 3095-2012 and HJ 663-2013).
constexpr std::size_t kMinHoursPerWindow = 6;
constexpr std::size_t kMinWindowsPerDay = 14;

// As the hourly index lists tied primary pollutants, the two ozone values last.
constexpr std::array<Pollutant, kPollutantCount> kCoreOrder{
    Pollutant::Pm10, Pollutant::Pm2_5, Pollutant::So2,  Pollutant::No2,
    Pollutant::Co,   Pollutant::O3,    Pollutant::O3_8h};

// Daily values are published whole, CO with one decimal; ties go to the even neighbour, as
// GB/T 8170 rounds.
std::int64_t RoundAsPublished(Pollutant p, std::int64_t sum, std::size_t count) {
  const std::int64_t step = p == Pollutant::Co ? kMicrosPerUnit / 10 : kMicrosPerUnit;
  const std::int64_t unit = step * static_cast<std::int64_t>(count);
  std::int64_t steps = sum / unit;
  const std::int64_t twice = 2 * (sum % unit);
  if (twice > unit || (twice == unit && steps % 2 == 1)) ++steps;
  return steps * step;
}

struct Sum {
  std::int64_t total = 0;
  std::size_t count = 0;
};

Sum SumOf(const DayHours& hours, Pollutant p, std::size_t from, std::size_t to) {
  Sum sum;
  for (std::size_t h = from; h < to; ++h) {
    if (!hours[h]) continue;
    if (const auto& v = (*hours[h])[IndexOf(p)]) {
      sum.total += *v;
      ++sum.count;
    }
  }
  return sum;
}

std::optional<std::int64_t> DailyMaximum8h(const DayHours& hours) {
  std::size_t valid = 0;
  Sum best;
  for (std::size_t start = 0; start + kWindowHours <= hours.size(); ++start) {
    const Sum window = SumOf(hours, Pollutant::O3, start, start + kWindowHours);
    if (window.count < kMinHoursPerWindow) continue;
    ++valid;
    // The exact means compared: a/b > c/d.
    const auto count = static_cast<std::int64_t>(window.count);
    if (best.count == 0 ||
        window.total * static_cast<std::int64_t>(best.count) > best.total * count) {
      best = window;
    }
  }
  if (valid < kMinWindowsPerDay) return std::nullopt;
  return RoundAsPublished(Pollutant::O3, best.total, best.count);
}

}  // namespace

DailyQuality RateDay(const BreakpointTable& table, const DayHours& hours) {
  DailyQuality day;
  const auto mean = [&](Pollutant p, std::span<const int> row) {
    const Sum sum = SumOf(hours, p, 0, hours.size());
    if (sum.count < kMinHoursPerDay) return;
    day.values[IndexOf(p)] = RoundAsPublished(p, sum.total, sum.count);
    day.quality.subIndex[IndexOf(p)] = CappedIndex(row, *day.values[IndexOf(p)]);
  };
  mean(Pollutant::Pm2_5, table.pm2_5_24h);
  mean(Pollutant::Pm10, table.pm10_24h);
  mean(Pollutant::So2, table.so2_24h);
  mean(Pollutant::No2, table.no2_24h);
  mean(Pollutant::Co, table.co_24h);

  if (SumOf(hours, Pollutant::O3, 0, hours.size()).count >= kMinHoursPerDay) {
    std::int64_t highest = 0;
    for (const auto& hour : hours) {
      if (hour && (*hour)[IndexOf(Pollutant::O3)]) {
        highest = std::max(highest, *(*hour)[IndexOf(Pollutant::O3)]);
      }
    }
    const std::int64_t published = RoundAsPublished(Pollutant::O3, highest, 1);
    day.values[IndexOf(Pollutant::O3)] = published;
    day.quality.subIndex[IndexOf(Pollutant::O3)] = CappedIndex(table.o3_1h, published);
    if (const auto eight = DailyMaximum8h(hours)) {
      day.values[IndexOf(Pollutant::O3_8h)] = eight;
      // Above 800 the 8-hour row ends and the 1-hour maximum rates ozone alone (HJ 633).
      day.quality.subIndex[IndexOf(Pollutant::O3_8h)] =
          IndexOnRow(table.o3_8h, {*eight, kMicrosPerUnit});
    }
  }

  SetAqiAndCore(day.quality, kCoreOrder, DailyName);
  return day;
}

std::string_view DailyColumn(Pollutant p) {
  if (p == Pollutant::O3) return "o3_1h_max";
  if (p == Pollutant::O3_8h) return "o3_8h_max";
  return PollutantColumn(p);
}

std::string_view DailyName(Pollutant p) { return p == Pollutant::O3 ? "O3_1h" : PollutantName(p); }

}  // namespace hazeboard::service
