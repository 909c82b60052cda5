// The national network's daily city files, and how files of both formats merge.
#include "readings/national_csv.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peak_memory.h"
#include "readings/data_set.h"
#include "readings/file_bounds.h"
#include "readings/file_format.h"
#include "readings/stored_file.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

using P = Pollutant;

const CityReading* FindRow(const ReadingsFile& file, std::string_view city, std::string_view time) {
  for (const CityReading& row : file.rows) {
    if (row.city == city && row.time == time) return &row;
  }
  return nullptr;
}

TEST(NationalCsv, TurnsTypeRowsIntoCityHours) {
  const ReadingsParse parse = ParseNationalCsv(
      "\xEF\xBB\xBF"
      "date,hour,type,北京,天津,Ürümqi\r\n"
      "20261215,0,AQI,83,50,\r\n"
      "20261215,0,PM2.5,61,35,12\r\n"
      "20261215,0,PM2.5_24h,70,40,10\r\n"  // not needed: read and ignored
      "20261215,0,PM10,97,,20\r\n"
      "20261215,0,CO,1.0,0.6,—\r\n"  // not a number: not measured, counted
      "20261215,0,O3_8h,27,30,\r\n"
      "20261215,0,NOISE,1,2,3\r\n"  // another type: ignored
      "20261215,13,SO2,15,9,7\r\n"
      "20261215,13,AQI,x,,\r\n"         // an AQI cell that is no index
      "20261215,24,PM2.5,1,1,1\r\n"     // no such hour
      "20261232,1,PM2.5,1,1,1\r\n"      // no such day
      "2026121,1,PM2.5,1,1,1\r\n"       // short date
      "20261215,1,PM2.5,1,1\r\n"        // a cell short
      "20261215,1,PM2.5,1,1,1,1\r\n");  // a cell too many
  ASSERT_TRUE(parse.file) << parse.error;
  const ReadingsFile& file = *parse.file;
  EXPECT_EQ(file.readRows, 9u);
  EXPECT_EQ(file.skippedRows, 5u);
  EXPECT_EQ(file.skippedCells, 2u);
  EXPECT_EQ(file.rows.size(), 6u);  // three cities at 00:00 and 13:00

  const CityReading* beijing = FindRow(file, "北京", "2026-12-15 00:00:00");
  ASSERT_NE(beijing, nullptr);
  EXPECT_EQ(beijing->publishedAqi, 83);
  EXPECT_EQ(beijing->values[IndexOf(P::Pm2_5)], 61'000'000);  // the hour's value, not the mean
  EXPECT_EQ(beijing->values[IndexOf(P::Co)], 1'000'000);
  EXPECT_EQ(beijing->values[IndexOf(P::O3_8h)], 27'000'000);
  EXPECT_EQ(beijing->values[IndexOf(P::No2)], std::nullopt);

  const CityReading* tianjin = FindRow(file, "天津", "2026-12-15 00:00:00");
  ASSERT_NE(tianjin, nullptr);
  EXPECT_EQ(tianjin->values[IndexOf(P::Pm10)], std::nullopt);
  const CityReading* urumqi = FindRow(file, "Ürümqi", "2026-12-15 00:00:00");
  ASSERT_NE(urumqi, nullptr);
  EXPECT_EQ(urumqi->values[IndexOf(P::Co)], std::nullopt);
  EXPECT_EQ(urumqi->publishedAqi, std::nullopt);
  const CityReading* afternoon = FindRow(file, "北京", "2026-12-15 13:00:00");
  ASSERT_NE(afternoon, nullptr);
  EXPECT_EQ(afternoon->publishedAqi, std::nullopt);
  EXPECT_EQ(afternoon->values[IndexOf(P::So2)], 15'000'000);
}

TEST(NationalCsv, RefusesAWrongHeader) {
  for (const std::string_view text : {
           "",
           "date,hour,type\n20261215,0,AQI\n",  // no city
           "date,hour,type,北京,,天津\n",       // an empty city name
           "date,hour,kind,北京\n",
           "hour,date,type,北京\n",
       }) {
    const ReadingsParse parse = ParseNationalCsv(text);
    EXPECT_FALSE(parse.file) << text;
    EXPECT_FALSE(parse.error.empty());
  }
}

// A city named twice once made one city-hour of two columns: 北京's AQI 30 from the third
// column's PM10, its own PM2.5 and published 250 gone, and no disagreement counted.
TEST(NationalCsv, RefusesACityNamedTwice) {
  const ReadingsParse parse = ParseNationalCsv(
      "date,hour,type,北京,天津,北京\n"
      "20261215,0,AQI,250,40,\n"
      "20261215,0,PM2.5,200,20,\n"
      "20261215,0,PM10,,30,30\n");
  EXPECT_FALSE(parse.file);
  EXPECT_EQ(parse.error, "the header line names 北京 twice");
}

// A row dated well ahead of the clock is a wrong date: skipped and counted, so it can move no
// cutoff; within a day it is taken (the files' China time runs ahead of UTC).
TEST(NationalCsv, SkipsARowDatedAfterTheLatestAcceptedHour) {
  const auto notAfter =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{10};
  const std::string own = "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n";
  for (const auto& [text, taken] : std::initializer_list<std::pair<std::string, bool>>{
           {"date,hour,type,北京\n20261216,10,PM2.5,35\n", true},
           {"date,hour,type,北京\n20261216,11,PM2.5,35\n", false},
           {"date,hour,type,北京\n20621215,10,PM2.5,35\n", false},
           {own + "北京,2026-12-16 10:00:00,35,,,,,,\n", true},
           {own + "北京,2062-12-15 10:00:00,35,,,,,,\n", false},
       }) {
    const ReadingsParse parse = ParseReadingsFile(text, notAfter);
    ASSERT_TRUE(parse.file) << parse.error;
    EXPECT_EQ(parse.file->rows.size(), taken ? 1u : 0u) << text;
    EXPECT_EQ(parse.file->skippedRows, taken ? 0u : 1u) << text;
  }
}

std::string ManyCitiesHeader(std::size_t cities) {
  std::string header = "date,hour,type";
  for (std::size_t i = 0; i < cities; ++i) header += ",c" + std::to_string(i);
  return header + "\n";
}

// 2,000 cities by 2,000 hours of "1" (7.7 MiB) once took 642 MB, and 200,000 cities of the
// own format 310 MB: a file may name so many cities, and cover so many dates, and no more.
TEST(ReadingsFile, RefusesMoreCitiesOrDatesThanAFileMayHold) {
  const std::string own = "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n";
  std::string ownCities = own;
  for (std::size_t i = 0; i <= kCityFileBounds.cities; ++i) {
    ownCities += "c" + std::to_string(i) + ",2026-12-15 14:00:00,1,,,,,,\n";
  }
  std::string nationalDates = "date,hour,type,北京\n";
  std::string ownDates = own;
  const auto first = std::chrono::sys_days{std::chrono::year{2026} / 10 / 1};
  for (std::size_t i = 0; i <= kCityFileBounds.days; ++i) {
    const std::string time = TimeText(first + std::chrono::days{i});
    nationalDates += time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + ",0,PM2.5,1\n";
    ownDates += "北京," + time + ",1,,,,,,\n";
  }
  const std::string cities = " " + std::to_string(kCityFileBounds.cities) + " cities";
  const std::string dates =
      "the hours fall on more than " + std::to_string(kCityFileBounds.days) + " dates";
  for (const auto& [text, error] : std::initializer_list<std::pair<std::string, std::string>>{
           {ManyCitiesHeader(kCityFileBounds.cities + 1) + "20261215,0,AQI\n",
            "the header line names more than" + cities},
           {ownCities, "the file names more than" + cities},
           {nationalDates, dates},
           {ownDates, dates},
       }) {
    const ReadingsParse parse = ParseReadingsFile(text);
    EXPECT_FALSE(parse.file) << error;
    EXPECT_EQ(parse.error, error);
  }
  // At the bounds the files are taken.
  const ReadingsParse most =
      ParseReadingsFile(ManyCitiesHeader(kCityFileBounds.cities) + "20261215,0,PM2.5" +
                        std::string(kCityFileBounds.cities, ',') + "\n");
  EXPECT_TRUE(most.file) << most.error;
}

// Each distinct hour once took a cell of 120 bytes for every column, empty or not: some
// 290 MB here, for a text of 2.4 MB.
TEST(NationalCsv, ManyColumnsOfEmptyCellsCostLittleMemory) {
  constexpr std::size_t kCities = kCityFileBounds.cities;
  std::string text = ManyCitiesHeader(kCities);
  const std::string empty(kCities - 1, ',');
  for (int day = 10; day < 30; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      text +=
          "202612" + std::to_string(day) + "," + std::to_string(hour) + ",PM2.5" + empty + ",35\n";
    }
  }
  const long before = test::PeakResidentKib();
  const ReadingsParse parse = ParseNationalCsv(text);
  EXPECT_LT(test::PeakResidentKib() - before, 64 * 1024);
  ASSERT_TRUE(parse.file) << parse.error;
  EXPECT_EQ(parse.file->rows.size(), 480u);
  EXPECT_EQ(parse.file->rows.front().city, "c" + std::to_string(kCities - 1));
}

// Each city-hour of a file once took a pending cell of 120 bytes until the file was read:
// 128 MB for this file of 1.5 MB, and more for each file read beside it.
TEST(NationalCsv, ReadingAFileAtTheBoundsTakesASmallMultipleOfIt) {
  constexpr std::size_t kCities = kCityFileBounds.cities;
  std::string ones;
  for (std::size_t i = 0; i < kCities; ++i) ones += ",1";
  std::string text = ManyCitiesHeader(kCities);
  const auto first = std::chrono::sys_days{std::chrono::year{2026} / 11 / 1};
  for (std::size_t day = 0; day < kCityFileBounds.days; ++day) {
    const std::string date = TimeText(first + std::chrono::days{day});
    for (int hour = 0; hour < 24; ++hour) {
      text += date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) + "," +
              std::to_string(hour) + ",PM2.5" + ones + "\n";
    }
  }
  const long before = test::PeakResidentKib();
  const StoredParse parse = StoreReadingsFile(text);
  const long taken = test::PeakResidentKib() - before;
  ASSERT_TRUE(parse.file) << parse.error;
  EXPECT_EQ(parse.file->days.size(), kCities * kCityFileBounds.days);
  // The day blocks kept take some 10 times a file of one short value per city-hour, 16 times
  // under the sanitizers' allocator: the bound leaves room for both.
  EXPECT_LT(taken, static_cast<long>(32 * text.size() / 1024));
}

// The service's own format kept a row of some 200 bytes per line until the whole file was
// read, then made the day blocks: about eight times a file of short rows, on every rewrite.
TEST(ReadingsFile, ReadingAnOwnFormatFileTakesASmallMultipleOfIt) {
  constexpr std::size_t kCities = kCityFileBounds.cities;
  constexpr std::size_t kDays = 8;
  std::string text(kReadingsHeader);
  text += '\n';
  const auto first = std::chrono::sys_days{std::chrono::year{2026} / 11 / 1};
  for (std::size_t hour = 0; hour < kDays * kHoursPerDay; ++hour) {
    const std::string time = TimeText(first + std::chrono::hours{hour});
    for (std::size_t city = 0; city < kCities; ++city) {
      text += "c" + std::to_string(city) + "," + time + ",35,61,8,40,0.9,52,47\n";
    }
  }
  const long before = test::PeakResidentKib();
  const StoredParse parse = StoreReadingsFile(text);
  const long taken = test::PeakResidentKib() - before;
  ASSERT_TRUE(parse.file) << parse.error;
  EXPECT_EQ(parse.file->readRows, kCities * kDays * kHoursPerDay);
  EXPECT_EQ(parse.file->days.size(), kCities * kDays);
  // The day blocks take some 0.6 times this file, the sanitizers' allocator more.
  EXPECT_LT(taken, static_cast<long>(2 * text.size() / 1024));
}

// One string per field, before any bound was looked at: some 2 GB from a list of 60 MB.
TEST(ReadingsFile, RefusesALineOfMoreFieldsThanAFileMayHold) {
  const std::string list = "监测点编码,监测点名称,城市,经度,纬度,对照点";
  const std::string station = "\n1001A,万寿西宫,北京,116.366,39.8673,N";
  const std::string most(kStationListFields - 6, ',');
  const std::string wide =
      "the header line names more than " + std::to_string(kStationFileBounds.cities) + " columns";
  const std::string tooMany =
      "a line has more than " + std::to_string(kStationListFields) + " fields";
  std::string stations = "date,hour,type";
  for (std::size_t i = 0; i <= kStationFileBounds.cities; ++i) {
    stations += "," + std::to_string(1000 + i) + "A";
  }
  struct Case {
    std::string text;
    std::string error;  // "" when the file is read
  };
  for (const Case& c : std::vector<Case>{
           {list + most + station + most + "\n", ""},
           {list + most + "," + station + "\n", tooMany},
           {list + station + most + ",\n", tooMany},
           {stations + "\n20261215,0,PM2.5" + std::string(kStationFileBounds.cities + 1, ','),
            wide},
       }) {
    const StoredParse parse = StoreReadingsFile(c.text);
    EXPECT_EQ(parse.error, c.error) << c.text.substr(0, 80);
    EXPECT_EQ(parse.file.has_value(), c.error.empty());
  }

  // Splitting stops at the field past the bound, in a list or in a daily file's row.
  const std::string commas(8 << 20, ',');
  const std::string longList = list + station + commas;
  const std::string longRow =
      "date,hour,type,北京\n20261215,0,PM2.5,1\n20261215,1,PM2.5,2" + commas + "\n";
  const long before = test::PeakResidentKib();
  EXPECT_EQ(StoreReadingsFile(longList).error, tooMany);
  const StoredParse daily = StoreReadingsFile(longRow);
  ASSERT_TRUE(daily.file) << daily.error;
  EXPECT_EQ(daily.file->skippedRows, 1u);
  EXPECT_LT(test::PeakResidentKib() - before, 4 * 1024);
}

TEST(ReadingsFile, TellsTheFormatsApartByTheHeader) {
  const auto own = ParseReadingsFile(
      "# sample data\ncity,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 "
      "14:00:00,1,,,,,,\n");
  ASSERT_TRUE(own.file);
  EXPECT_TRUE(own.file->sample);
  EXPECT_EQ(own.file->rows.size(), 1u);
  const auto national =
      ParseReadingsFile("# sample data\ndate,hour,type,北京\n20261215,14,PM10,1\n");
  ASSERT_TRUE(national.file);
  EXPECT_TRUE(national.file->sample);
  EXPECT_EQ(national.file->rows.at(0).time, "2026-12-15 14:00:00");
  const auto neither = ParseReadingsFile("city,date,pm2_5\n");
  EXPECT_FALSE(neither.file);
  EXPECT_NE(neither.error.find("date,hour,type"), std::string::npos);
}

TEST(DataSet, MergesFilesTheLaterWinningAndCountsAqiDisagreements) {
  // 北京 PM2.5 61 gives 83; 天津 PM2.5 80 gives 107, which its file publishes as 100.
  const auto older = ParseReadingsFile(
      "date,hour,type,北京,天津\n"
      "20261215,13,PM2.5,61,80\n"
      "20261215,13,AQI,83,100\n"
      "20261215,14,PM2.5,500,\n"
      "20261215,14,AQI,500,\n"
      "20261215,15,AQI,,50\n");  // an index without any concentration: no city-hour
  const auto newer = ParseReadingsFile(
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 14:00:00,35,,,,,,\n");
  ASSERT_TRUE(older.file && newer.file);
  const std::array files{&*older.file, &*newer.file};
  const DataSet data(files, BreakpointsOf(Standard::Hj633_2012));
  EXPECT_EQ(data.Files(), 2u);
  EXPECT_EQ(data.Rows(), 6u);
  EXPECT_EQ(data.AqiDisagreements(), 1u);  // 天津 at 13:00; 北京 14:00 now has no published index
  EXPECT_EQ(data.Find("北京")->quality.aqi, 50);
  EXPECT_EQ(data.Find("天津")->latest.time, "2026-12-15 13:00:00");
  EXPECT_FALSE(data.Sample());
}

}  // namespace
}  // namespace hazeboard::service
