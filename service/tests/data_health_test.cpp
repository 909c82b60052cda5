// What /healthz and /metrics judge of the data, at a fixed clock.
#include "http/data_health.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "readings/file_format.h"
#include "readings/network_store.h"

namespace hazeboard::service {
namespace {

// 2026-12-16 14:00:30 in China.
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{6} +
                  std::chrono::seconds{30};

// Builds a daily city file whose only column is `city`, with one row holding PM2.5 35 at `date`
// and `hour`, so each file in a case adds exactly one city hour.
std::string CityHour(std::string_view city, std::string_view date, int hour) {
  return "date,hour,type," + std::string(city) + "\n" + std::string(date) + "," +
         std::to_string(hour) + ",PM2.5,35\n";
}

// One scenario: the files loaded together under their names, the expected health names for city
// data and for station data, and the /metrics fragments that must or must not appear.
struct HealthCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string health;
  std::string stationHealth;
  std::vector<std::string> metrics;  // lines /metrics gives
  std::vector<std::string> absent;   // and those it does not

  // Lets gtest name a failing parameter by its case name instead of printing the struct's raw
  // bytes.
  friend void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.name; }
};

class DataHealth : public ::testing::TestWithParam<HealthCase> {};

TEST_P(DataHealth, JudgesEachKindByItsNewestHourUpToTheClock) {
  NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::nullopt);
  std::vector<NetworkStore::Change> changes;
  for (const auto& [name, text] : GetParam().files) {
    StoredParse parse = StoreReadingsFile(text);
    // A fixture file that fails to parse stops the case here with the parser's error, so no
    // expectation below runs against a store that lacks a file.
    ASSERT_TRUE(parse.file) << parse.error;
    changes.emplace_back(name, std::move(parse.file));
  }
  // All files go in one Apply at kNow, the same clock the judges below receive, so every age is
  // exact rather than tied to the real time.
  store.Apply(std::move(changes), kNow);
  const DataSet& data = *store.Current();
  // With kNow at 14:00:30 China time and three hours allowed, an hour at 13:00 is 3630 s old and
  // fresh, while one at 02:00 is 43230 s old and stale.
  const std::chrono::seconds staleAfter = std::chrono::hours{3};
  EXPECT_EQ(HealthName(HealthOf(data, staleAfter, kNow)), GetParam().health);
  EXPECT_EQ(HealthName(StationHealthOf(data, staleAfter, kNow)), GetParam().stationHealth);
  const std::string metrics = DataMetrics(data, {}, kNow);
  for (const std::string& line : GetParam().metrics) {
    // Surrounding each expected line with newlines demands a whole line, so a value of 1 cannot
    // match inside a line ending in 10, and a name cannot match as the tail of a longer one.
    EXPECT_NE(metrics.find("\n" + line + "\n"), std::string::npos) << line << "\n" << metrics;
  }
  for (const std::string& line : GetParam().absent) {
    // Absent fragments are found anywhere in the text, so a name with its label rules out that
    // line at any value, and "} -" rules out any negative age.
    EXPECT_EQ(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
}

// A daily station file header whose only column is station 1001A, the code the station list in
// FreshStationsWithoutCities ties to a city.
const std::string kSiteHeader = "date,hour,type,1001A\n";

// In StaleCitiesBesideAnHourAhead the next day's hour is later than kNow and plays no part, so the
// newest hour counted is 02:00, 43230 s old. EveryHourAhead leaves no hour up to the clock, so no
// age line is printed, yet the health is stale rather than no_data. OldSampleStations expects
// stations ok though their hour is days old, beside the sample marker, while the city hour at
// 09:00 is 18030 s old and stale.
INSTANTIATE_TEST_SUITE_P(
    Data, DataHealth,
    ::testing::Values(
        HealthCase{"FreshCities",
                   {{"c.csv", CityHour("北京", "20261216", 13)}},
                   "ok",
                   "no_data",
                   {"hazeboard_data_age_seconds{kind=\"cities\"} 3630",
                    "hazeboard_files_loaded{kind=\"cities\"} 1",
                    "hazeboard_files_loaded{kind=\"stations\"} 0",
                    "hazeboard_files_loaded{kind=\"station_list\"} 0"},
                   {"hazeboard_data_age_seconds{kind=\"stations\"}"}},
        // One row dated 20 hours ahead once made stale data look fresh, with a negative age.
        HealthCase{"StaleCitiesBesideAnHourAhead",
                   {{"a.csv", CityHour("北京", "20261216", 2)},
                    {"b.csv", CityHour("广州", "20261217", 10)}},
                   "stale",
                   "no_data",
                   {"hazeboard_data_age_seconds{kind=\"cities\"} 43230"},
                   {"hazeboard_data_age_seconds{kind=\"cities\"} -"}},
        HealthCase{"EveryHourAhead",
                   {{"b.csv", CityHour("广州", "20261217", 10)}},
                   "stale",
                   "no_data",
                   {},
                   {"hazeboard_data_age_seconds"}},
        // Fresh stations once made the readiness say ok while the program's query had no city
        // to answer from; they are judged apart, and the metrics count them as their own kind.
        HealthCase{
            "FreshStationsWithoutCities",
            {{"s.csv", kSiteHeader + "20261216,13,PM2.5,35\n"},
             {"l.csv", "监测点编码,监测点名称,城市,经度,纬度,对照点\n1001A,甲,北京,116,39,N\n"}},
            "no_data",
            "ok",
            {"hazeboard_data_age_seconds{kind=\"stations\"} 3630",
             "hazeboard_files_loaded{kind=\"cities\"} 0",
             "hazeboard_files_loaded{kind=\"stations\"} 1",
             "hazeboard_files_loaded{kind=\"station_list\"} 1", "hazeboard_station_hours 1"},
            {"hazeboard_data_age_seconds{kind=\"cities\"}"}},
        HealthCase{"OldSampleStations",
                   {{"s.csv", "# sample data\n" + kSiteHeader + "20261213,13,PM2.5,35\n"},
                    {"c.csv", CityHour("北京", "20261216", 9)}},
                   "stale",
                   "ok",
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hazeboard::service
