#include "index/daily_index.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "index/concentration.h"

namespace hazeboard::service {
namespace {

using P = Pollutant;

// Hours `from` to `to` (of the day, inclusive) with `p` at `value`, added to `day`.
struct Span {
  P p;
  std::size_t from;
  std::size_t to;
  const char* value;
};

DayHours Day(std::initializer_list<Span> spans) {
  DayHours day;
  for (const Span& s : spans) {
    for (std::size_t h = s.from; h <= s.to; ++h) {
      if (!day[h]) day[h] = HourValues{};
      (*day[h])[IndexOf(s.p)] = ParseMicros(s.value).value();
    }
  }
  return day;
}

struct Slot {
  P p;
  std::optional<std::string> value;
  std::optional<int> subIndex;
};

struct DayCase {
  const char* name;
  DayHours hours;
  std::optional<int> aqi;
  std::string core;
  std::vector<Slot> slots;

  friend void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }
};

class DailyRating : public ::testing::TestWithParam<DayCase> {};

TEST_P(DailyRating, FollowsTheDailyRules) {
  const DayCase& c = GetParam();
  const DailyQuality day = RateDay(BreakpointsOf(Standard::Hj633_2012), c.hours);
  EXPECT_EQ(day.quality.aqi, c.aqi);
  EXPECT_EQ(day.quality.core, c.core);
  for (const Slot& slot : c.slots) {
    const auto& value = day.values[IndexOf(slot.p)];
    EXPECT_EQ(value ? std::optional(FormatMicros(*value)) : std::nullopt, slot.value)
        << DailyColumn(slot.p);
    EXPECT_EQ(day.quality.subIndex[IndexOf(slot.p)], slot.subIndex) << DailyColumn(slot.p);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DailyRating,
    ::testing::Values(
        DayCase{"TwentyHoursGiveAMean",
                Day({{P::Pm2_5, 0, 19, "75"}}),
                100,
                "PM2.5",
                {{P::Pm2_5, "75", 100}}},
        DayCase{"NineteenHoursGiveNone",
                Day({{P::Pm2_5, 0, 18, "75"}}),
                std::nullopt,
                "",
                {{P::Pm2_5, std::nullopt, std::nullopt}}},
        // 60.58 rounds to 61, 60.5 to 60, 61.5 to 62; 60 gives 50 + 50 * 25 / 40 = 81.25.
        DayCase{"MeansRoundToTheNearest",
                Day({{P::Pm2_5, 0, 9, "60"}, {P::Pm2_5, 10, 23, "61"}}),
                83,
                "PM2.5",
                {{P::Pm2_5, "61", 83}}},
        DayCase{"HalvesRoundToEven",
                Day({{P::Pm2_5, 0, 11, "60"}, {P::Pm2_5, 12, 23, "61"}}),
                82,
                "PM2.5",
                {{P::Pm2_5, "60", 82}}},
        DayCase{"HalvesRoundToEvenUp",
                Day({{P::Pm2_5, 0, 11, "61"}, {P::Pm2_5, 12, 23, "62"}}),
                84,
                "PM2.5",
                {{P::Pm2_5, "62", 84}}},
        DayCase{"CoKeepsOneDecimal",
                Day({{P::Co, 0, 11, "1.2"}, {P::Co, 12, 23, "1.3"}}),
                30,
                "—",
                {{P::Co, "1.2", 30}}},
        DayCase{"ParticleTiesListPm10First",
                Day({{P::Pm10, 0, 23, "150"}, {P::Pm2_5, 0, 23, "75"}}),
                100,
                "PM10,PM2.5",
                {{P::Pm10, "150", 100}, {P::Pm2_5, "75", 100}}},
        // One hour at 300: the 1-hour maximum gives 150, the best 8-hour mean 125 gives 71.
        DayCase{"OzoneHasBothMaxima",
                Day({{P::O3, 0, 23, "100"}, {P::O3, 12, 12, "300"}}),
                150,
                "O3_1h",
                {{P::O3, "300", 150}, {P::O3_8h, "125", 71}}},
        // The window of hours 0-7 holds five hours (all 200) and does not count; hours 1-8 hold
        // six: (5 * 200 + 100) / 6 = 183.3.
        DayCase{"AnEightHourMeanNeedsSixHours",
                Day({{P::O3, 3, 7, "200"}, {P::O3, 8, 23, "100"}}),
                121,
                "O3_8h",
                {{P::O3, "200", 100}, {P::O3_8h, "183", 121}}},
        // Hours 8-10 missing leave 11 of the 17 windows with six hours, fewer than 14.
        DayCase{"TheEightHourMaximumNeedsFourteenWindows",
                Day({{P::O3, 0, 7, "100"}, {P::O3, 11, 23, "100"}}),
                32,
                "—",
                {{P::O3, "100", 32}, {P::O3_8h, std::nullopt, std::nullopt}}},
        DayCase{"OzoneNeedsTwentyHoursToo",
                Day({{P::O3, 0, 18, "100"}}),
                std::nullopt,
                "",
                {{P::O3, std::nullopt, std::nullopt}, {P::O3_8h, std::nullopt, std::nullopt}}},
        // Above 800 the 8-hour row ends: the 1-hour maximum rates ozone alone.
        DayCase{"AnEightHourMaximumAbove800HasNoSubIndex",
                Day({{P::O3, 0, 23, "900"}}),
                350,
                "O3_1h",
                {{P::O3, "900", 350}, {P::O3_8h, "900", std::nullopt}}},
        DayCase{"NoHoursNoIndex",
                DayHours{},
                std::nullopt,
                "",
                {{P::So2, std::nullopt, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hazeboard::service
