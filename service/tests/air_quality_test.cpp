/*
 * Tests the index pieces against worked numbers: exact decimal parsing, interpolation on one
 * breakpoint row, the hourly assessment and the grade bands. Concentrations are written as decimal
 * text and parsed to micro-units, so each expected index follows from exact arithmetic rather than
 * doubles. Value and Hour turn that text into a Ratio over kMicrosPerUnit and into an HourValues.
 * The two editions' tables are looked up once at namespace scope for the parameterised cases.
 */
#include "index/air_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "index/breakpoints.h"
#include "index/concentration.h"
#include "index/grade.h"

namespace hazeboard::service {
namespace {

// RowCase keeps a span into these tables' rows, so the tables must outlive every case that names
// them.
const BreakpointTable& k2012 = BreakpointsOf(Standard::Hj633_2012);
const BreakpointTable& k2026 = BreakpointsOf(Standard::Hj633_2026);

// The micros of "80" over kMicrosPerUnit. value() throws on text ParseMicros refuses, so a
// mistyped case fails instead of testing zero.
Ratio Value(std::string_view text) { return {ParseMicros(text).value(), kMicrosPerUnit}; }

// One hour with only the given cells measured.
HourValues Hour(std::initializer_list<std::pair<Pollutant, std::string_view>> cells) {
  HourValues hour;
  // IndexOf gives the pollutant's slot in the hour. Slots not named keep HourValues' default,
  // which the cases read as not measured.
  for (const auto& [p, text] : cells) hour[IndexOf(p)] = ParseMicros(text).value();
  return hour;
}

// Accepted: plain digits with at most six decimals, up to 999999999.999999. Refused: a sign, an
// exponent, a comma, a space, a bare point on either side, a seventh decimal or a tenth integer
// digit.
TEST(ConcentrationText, ParsesExactDecimalsAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> micros;
  };
  for (const Case& c : {
           Case{"0", 0},
           Case{"35", 35'000'000},
           Case{"2120.8", 2'120'800'000},
           Case{"0.000001", 1},
           Case{"999999999.999999", 999'999'999'999'999},
           Case{"", std::nullopt},
           Case{".5", std::nullopt},
           Case{"5.", std::nullopt},
           Case{"-1", std::nullopt},
           Case{"+1", std::nullopt},
           Case{"1e3", std::nullopt},
           Case{"1,5", std::nullopt},
           Case{" 1", std::nullopt},
           Case{"0.0000001", std::nullopt},
           Case{"1000000000", std::nullopt},
       }) {
    EXPECT_EQ(ParseMicros(c.text), c.micros) << c.text;
  }
  // FormatMicros is the inverse. It drops trailing zeros, and the point itself when no decimals
  // remain.
  EXPECT_EQ(FormatMicros(2'120'800'000), "2120.8");
  EXPECT_EQ(FormatMicros(35'000'000), "35");
  EXPECT_EQ(FormatMicros(1), "0.000001");
}

// A breakpoint row, a concentration and the sub-index IndexOnRow should give, or nullopt past the
// row's end. PrintTo names the case in failure output.
struct RowCase {
  const char* name;
  std::span<const int> row;
  std::string_view concentration;
  std::optional<int> index;

  friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class SubIndexOnRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(SubIndexOnRow, InterpolatesAndRoundsUp) {
  EXPECT_EQ(IndexOnRow(GetParam().row, Value(GetParam().concentration)), GetParam().index);
}

// Rounding is a ceiling: 35.000001 lies a sliver above the 50 breakpoint and still gives 51. The
// SO2 hourly and O3 8-hour rows stop at 800, so just past it IndexOnRow returns nullopt rather
// than a capped 500.
INSTANTIATE_TEST_SUITE_P(Table2012, SubIndexOnRow,
                         ::testing::Values(
                             // The breakpoints themselves give the grade limits exactly.
                             RowCase{"Pm25Zero", k2012.pm2_5_24h, "0", 0},
                             RowCase{"Pm25At35", k2012.pm2_5_24h, "35", 50},
                             RowCase{"Pm25At75", k2012.pm2_5_24h, "75", 100},
                             RowCase{"Pm25At150", k2012.pm2_5_24h, "150", 200},
                             RowCase{"Pm25At250", k2012.pm2_5_24h, "250", 300},
                             RowCase{"Pm25At500", k2012.pm2_5_24h, "500", 500},
                             // 100 + 50 * 5 / 40 = 106.25.
                             RowCase{"Pm25RoundsUp", k2012.pm2_5_24h, "80", 107},
                             RowCase{"Pm25JustAboveABreakpoint", k2012.pm2_5_24h, "35.000001", 51},
                             // 400 + 100 * 20.8 / 520 = 404 exactly; a double ceiling gives 405.
                             RowCase{"So2DailyExactAfterDecimals", k2012.so2_24h, "2120.8", 404},
                             RowCase{"CoOneHourDecimal", k2012.co_1h, "7.5", 75},
                             RowCase{"AboveTheTop", k2012.pm2_5_24h, "500.000001", std::nullopt},
                             RowCase{"So2HourlyRowEndsAt800", k2012.so2_1h, "800", 200},
                             RowCase{"So2HourlyAbove800", k2012.so2_1h, "800.1", std::nullopt},
                             RowCase{"O3EightHourRowEndsAt800", k2012.o3_8h, "800", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// In 2026 the PM rows put index 100 at 60 and 120. Breakpoints on either side keep their indices,
// for example PM2.5 115 still gives 150, while values in between shift.
INSTANTIATE_TEST_SUITE_P(Table2026, SubIndexOnRow,
                         ::testing::Values(RowCase{"Pm25MovedTo60", k2026.pm2_5_24h, "60", 100},
                                           RowCase{"Pm25BelowTheMove", k2026.pm2_5_24h, "35", 50},
                                           RowCase{"Pm25AboveTheMove", k2026.pm2_5_24h, "115", 150},
                                           RowCase{"Pm10MovedTo120", k2026.pm10_24h, "120", 100},
                                           // 50 + 50 * 35 / 70 = 75.
                                           RowCase{"Pm10BetweenMoved", k2026.pm10_24h, "85", 75},
                                           RowCase{"So2Unchanged", k2026.so2_24h, "2120.8", 404}),
                         [](const auto& info) { return std::string(info.param.name); });

// On the 2012 rows the same concentrations give other indices. PM10 120 lies between 50 and 150 at
// indices 50 and 100: 50 + 50 * 70 / 100 = 85. The four-iterator std::equal also requires the gas
// rows to have equal lengths.
TEST(EditionTables, DifferOnlyInTheParticleRowsAtIndex100) {
  EXPECT_EQ(IndexOnRow(k2012.pm2_5_24h, Value("60")), 82);  // 50 + 50 * 25 / 40 = 81.25
  EXPECT_EQ(IndexOnRow(k2012.pm10_24h, Value("120")), 85);
  for (const auto& [a, b] : {std::pair{k2012.so2_1h, k2026.so2_1h},
                             {k2012.no2_1h, k2026.no2_1h},
                             {k2012.co_1h, k2026.co_1h},
                             {k2012.o3_1h, k2026.o3_1h},
                             {k2012.o3_8h, k2026.o3_8h}}) {
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
  }
}

// An hour, the SO2 24-hour mean Assess gets with it, the expected AQI and primary-pollutant text,
// and whether SO2's sub-index came from that mean.
struct HourCase {
  const char* name;
  HourValues hour;
  std::string_view so2DailyMean;
  std::optional<int> aqi;
  std::string core;
  bool so2FromDailyMean = false;

  friend void PrintTo(const HourCase& c, std::ostream* os) { *os << c.name; }
};

class HourRating : public ::testing::TestWithParam<HourCase> {};

TEST_P(HourRating, TakesTheLargestSubIndexAndNamesItsPollutants) {
  const HourCase& c = GetParam();
  // Every case uses the 2012 table; "0" stands as the daily mean where SO2 is not involved.
  const AirQuality quality = Assess(k2012, c.hour, Value(c.so2DailyMean));
  EXPECT_EQ(quality.aqi, c.aqi);
  EXPECT_EQ(quality.core, c.core);
  EXPECT_EQ(quality.so2FromDailyMean, c.so2FromDailyMean);
  // In no case is the 8-hour ozone mean named as primary, even when its sub-index ties or exceeds
  // the leaders'.
  EXPECT_EQ(quality.core.find("O3_8h"), std::string::npos);
}

using P = Pollutant;

// Worked: in TiesListEveryLeaderInOrder, PM10 150 and PM2.5 75 both give 100 and NO2 100 gives 50.
// O3_8h 160 would also give 100 but is left out. In So2Above800UsesTheDailyMean, the daily mean
// 475 gives 150, beating PM2.5 60's 82. Clean air at 50 shows "—"; no index at all shows an empty
// core.
INSTANTIATE_TEST_SUITE_P(
    Rules, HourRating,
    ::testing::Values(
        HourCase{"OnePollutantLeads", Hour({{P::Pm2_5, "80"}, {P::Pm10, "100"}, {P::No2, "50"}}),
                 "0", 107, "PM2.5"},
        HourCase{"TiesListEveryLeaderInOrder",
                 Hour({{P::O3_8h, "160"}, {P::Pm10, "150"}, {P::Pm2_5, "75"}, {P::No2, "100"}}),
                 "0", 100, "PM10,PM2.5"},
        // The network's hourly index: PM10 before PM2.5, PM2.5 before O3.
        HourCase{"Pm10TiesBeforePm25", Hour({{P::Pm2_5, "55"}, {P::Pm10, "100"}}), "0", 75,
                 "PM10,PM2.5"},
        HourCase{"Pm25TiesBeforeO3", Hour({{P::O3, "180"}, {P::Pm2_5, "55"}}), "0", 75, "PM2.5,O3"},
        // O3 200 on the 1-hour row gives 100.
        HourCase{"O3OnItsHourlyRow", Hour({{P::O3, "200"}, {P::Pm10, "20"}}), "0", 100, "O3"},
        // The 8-hour mean 150 would give 92, above O3's 55: it is left out of the AQI.
        HourCase{"O3EightHourMeanLargestIsLeftOut",
                 Hour({{P::O3_8h, "150"}, {P::O3, "164"}, {P::Pm2_5, "20"}}), "0", 55, "O3"},
        HourCase{"CleanAirHasNoPrimaryPollutant", Hour({{P::Pm2_5, "35"}, {P::Pm10, "50"}}), "0",
                 50, "—"},
        HourCase{"ParticlesAboveTheTopAreCapped", Hour({{P::Pm10, "900"}, {P::Pm2_5, "20"}}), "0",
                 500, "PM10"},
        HourCase{"GasesAboveTheTopAreCapped", Hour({{P::Co, "151"}}), "0", 500, "CO"},
        HourCase{"EmptyCellsTakeNoPart", Hour({{P::No2, "1200"}}), "0", 200, "NO2"},
        HourCase{"So2UpTo800UsesTheHourlyRow", Hour({{P::So2, "800"}}), "2620", 200, "SO2"},
        // Above 800 the daily mean is read against the 24-hour row: 475 gives 150.
        HourCase{"So2Above800UsesTheDailyMean", Hour({{P::So2, "801"}, {P::Pm2_5, "60"}}), "475",
                 150, "SO2", true},
        HourCase{"So2DailyMeanAboveTheTopIsCapped", Hour({{P::So2, "1200"}}), "3000", 500, "SO2",
                 true},
        HourCase{"O3EightHourAbove800IsLeftOut", Hour({{P::O3_8h, "801"}, {P::O3, "900"}}), "0",
                 350, "O3"},
        HourCase{"OnlyALeftOutValueGivesNoIndex", Hour({{P::O3_8h, "900"}}), "0", std::nullopt, ""},
        HourCase{"TheEightHourMeanAloneGivesNoIndex", Hour({{P::O3_8h, "100"}}), "0", std::nullopt,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// subIndex keeps every pollutant's value, the left-out 8-hour mean included, so it can be shown
// even though aqi takes O3's hourly value.
TEST(EightHourOzone, KeepsItsSubIndexForDisplayOnly) {
  const AirQuality quality = Assess(k2012, Hour({{P::O3_8h, "150"}, {P::O3, "164"}}), Value("0"));
  EXPECT_EQ(quality.subIndex[IndexOf(P::O3_8h)], 92);  // 50 + 50 * 50 / 60 = 91.7
  EXPECT_EQ(quality.aqi, 55);                          // 50 + 50 * 4 / 40
}

// Bands are inclusive at both ends: each boundary is checked on both sides, 50 and 51, 100 and
// 101, up to 300 and 301, plus 0 and 500.
TEST(Grades, FollowTheStandardsRangesAndColours) {
  struct Case {
    int aqi;
    std::string_view name;
    std::string_view colour;
  };
  for (const Case& c : {Case{0, "优", "#00E400"}, Case{50, "优", "#00E400"},
                        Case{51, "良", "#FFFF00"}, Case{100, "良", "#FFFF00"},
                        Case{101, "轻度污染", "#FF7E00"}, Case{150, "轻度污染", "#FF7E00"},
                        Case{151, "中度污染", "#FF0000"}, Case{200, "中度污染", "#FF0000"},
                        Case{201, "重度污染", "#99004C"}, Case{300, "重度污染", "#99004C"},
                        Case{301, "严重污染", "#7E0023"}, Case{500, "严重污染", "#7E0023"}}) {
    EXPECT_EQ(GradeOf(c.aqi).name, c.name) << c.aqi;
    EXPECT_EQ(GradeOf(c.aqi).colour, c.colour) << c.aqi;
  }
}

}  // namespace
}  // namespace hazeboard::service
