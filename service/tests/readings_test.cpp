#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readings/data_set.h"
#include "readings/readings_csv.h"

namespace hazeboard::service {
namespace {

DataSet Load(std::string_view text) {
  ReadingsParse parse = ParseReadings(text);
  EXPECT_TRUE(parse.file) << parse.error;
  return DataSet(std::move(parse.file).value_or(ReadingsFile{}),
                 BreakpointsOf(Standard::Hj633_2012));
}

TEST(ReadingsCsv, KeepsGoodRowsAndCountsTheOthers) {
  const ReadingsParse parse = ParseReadings(
      "\xEF\xBB\xBF# sample data for this test\r\n"
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\r\n"
      "北京,2026-12-15 14:00:00,61,97,15,33,1.0,47,27\r\n"
      "\r\n"
      "# comments and blank lines are neither rows nor skipped\n"
      "\"上海\",2026-12-15 14:00:00,30.5,,,,,,\n"
      "\"a \"\"b\"\", c\",2026-12-15 14:00:00,,,,,,,1\n"
      "广州,2026-12-15 14:00:00,1,2,3,4,5,6\n"      // too few fields
      "广州,2026-12-15 14:00:00,1,2,3,4,5,6,7,8\n"  // too many
      "广州,2026-12-15 14:00:00,,,,,,,\n"           // no value at all
      "广州,2026-12-15 14:00:00,-1,,,,,,\n"         // bad number
      "广州,2026-12-15 14:00:00,1e3,,,,,,\n"        // bad number
      "广州,2026-02-29 14:00:00,1,,,,,,\n"          // no such day
      "广州,2026-12-15 24:00:00,1,,,,,,\n"          // no such hour
      "广州,2026-12-15T14:00:00,1,,,,,,\n"          // wrong layout
      ",2026-12-15 14:00:00,1,,,,,,\n"              // no city
      "\"广州,2026-12-15 14:00:00,1,,,,,,\n"        // open quote
      "\"广\"州,2026-12-15 14:00:00,1,,,,,,\n"      // text after the quote
      "\xE5\xB9,2026-12-15 14:00:00,1,,,,,,\n"      // broken UTF-8
      "广州,2024-02-29 13:00:00,1,,,,,,");          // last line without a break
  ASSERT_TRUE(parse.file) << parse.error;
  const ReadingsFile& file = *parse.file;
  EXPECT_TRUE(file.sample);
  EXPECT_EQ(file.skippedRows, 12u);
  ASSERT_EQ(file.rows.size(), 4u);

  EXPECT_EQ(file.rows[0].city, "北京");
  EXPECT_EQ(file.rows[0].time, "2026-12-15 14:00:00");
  EXPECT_EQ(file.rows[0].values[IndexOf(Pollutant::Co)], 1'000'000);
  EXPECT_EQ(file.rows[0].values[IndexOf(Pollutant::O3_8h)], 27'000'000);

  EXPECT_EQ(file.rows[1].city, "上海");
  EXPECT_EQ(file.rows[1].values[IndexOf(Pollutant::Pm2_5)], 30'500'000);
  EXPECT_EQ(file.rows[1].values[IndexOf(Pollutant::Pm10)], std::nullopt);

  EXPECT_EQ(file.rows[2].city, "a \"b\", c");
  EXPECT_EQ(file.rows[3].time, "2024-02-29 13:00:00");
}

// Rows with names of megabytes were each kept whole, and a few of them took seconds and a
// gigabyte: a name is at most 64 bytes.
TEST(ReadingsCsv, SkipsARowWhoseCityNameIsTooLong) {
  const std::string longest(64, 'a');
  const ReadingsParse parse = ParseReadings(
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n" + longest + ",2026-12-15 14:00:00,61,,,,,,\n" +
      std::string(65, 'b') + ",2026-12-15 14:00:00,61,,,,,,\n");
  ASSERT_TRUE(parse.file) << parse.error;
  EXPECT_EQ(parse.file->skippedRows, 1u);
  ASSERT_EQ(parse.file->rows.size(), 1u);
  EXPECT_EQ(parse.file->rows[0].city, longest);
}

TEST(ReadingsCsv, RefusesAFileWithoutTheHeader) {
  for (const std::string_view text : {
           "",
           "# only a comment\n",
           "city,time,pm2_5,pm10,so2,no2,co,o3\n北京,2026-12-15 14:00:00,1,,,,,\n",
           "北京,2026-12-15 14:00:00,61,97,15,33,1.0,47,27\n",
       }) {
    const ReadingsParse parse = ParseReadings(text);
    EXPECT_FALSE(parse.file) << text;
    EXPECT_FALSE(parse.error.empty());
  }
}

TEST(ReadingsCsv, IsSampleOnlyWithTheMarkerOnTheFirstLine) {
  const std::string rows =
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 14:00:00,1,,,,,,\n";
  EXPECT_FALSE(ParseReadings(rows).file->sample);
  EXPECT_FALSE(ParseReadings("# feed\n# sample data\n" + rows).file->sample);
  EXPECT_TRUE(ParseReadings("# sample data\n" + rows).file->sample);
}

TEST(DataSet, RatesEachCityAtItsLatestHour) {
  const DataSet data = Load(
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n"
      "甲,2026-12-15 12:00:00,500,,,,,,\n"
      "甲,2026-12-15 14:00:00,80,,,,,,\n"
      "甲,2026-12-15 13:00:00,300,,,,,,\n"
      "乙,2026-12-15 13:00:00,35,,,,,,\n"
      // A later row for the same hour replaces the earlier one.
      "丙,2026-12-15 11:00:00,10,,,,,,\n"
      "丙,2026-12-15 11:00:00,150,,,,,,\n");
  ASSERT_EQ(data.Cities().size(), 3u);
  EXPECT_EQ(data.Rows(), 6u);
  EXPECT_EQ(data.SkippedRows(), 0u);
  EXPECT_EQ(data.DataTime(), "2026-12-15 14:00:00");
  EXPECT_EQ(data.Cities()[0].latest.city, "甲");  // order of first appearance

  const CityReport* first = data.Find("甲");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->latest.time, "2026-12-15 14:00:00");
  EXPECT_EQ(first->quality.aqi, 107);
  EXPECT_EQ(data.Find("乙")->quality.core, "—");
  EXPECT_EQ(data.Find("丙")->quality.aqi, 200);
  EXPECT_EQ(data.Find("丁"), nullptr);
}

TEST(DataSet, ReadsHighSo2AgainstTheMeanOfTheDayEndingAtTheHour) {
  const DataSet data = Load(
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n"
      "甲,2026-12-14 14:00:00,,,2620,,,,\n"  // 24 hours before: outside the day
      "甲,2026-12-14 15:00:00,,,150,,,,\n"
      "甲,2026-12-15 13:00:00,35,,,,,,\n"  // no SO2: not part of the mean
      "甲,2026-12-15 14:00:00,,,900,,,,\n");
  const CityReport& city = *data.Find("甲");
  // Mean of 150 and 900 is 525: 150 + 50 * 50 / 325 = 157.7.
  EXPECT_EQ(city.quality.aqi, 158);
  EXPECT_TRUE(city.quality.so2FromDailyMean);
  EXPECT_EQ(city.quality.core, "SO2");

  std::array<std::optional<int>, kHoursPerDay> expected{};
  expected[0] = 50;   // 15:00 the day before: SO2 150 on the 1-hour row
  expected[22] = 50;  // 13:00: PM2.5 35
  expected[23] = 158;
  EXPECT_EQ(city.lastDay, expected);
}

}  // namespace
}  // namespace hazeboard::service
