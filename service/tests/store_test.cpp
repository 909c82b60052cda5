// The compact store: exact values, file-by-file merging that ends where a fresh build does,
// and the days it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "readings/data_set.h"
#include "readings/data_source.h"
#include "readings/day_block.h"
#include "readings/file_format.h"
#include "readings/network_store.h"
#include "readings/parallel_tasks.h"
#include "readings/readings_store.h"
#include "readings/stored_file.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

const BreakpointTable& Table() { return BreakpointsOf(Standard::Hj633_2012); }

ReadingsFile Parse(std::string_view text) {
  ReadingsParse parse = ParseReadingsFile(text);
  EXPECT_TRUE(parse.file) << parse.error;
  return std::move(parse.file).value_or(ReadingsFile{});
}

std::string Own(std::string_view rows) {
  return "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n" + std::string(rows);
}

// Everything a reply can show of the data set, as text to compare, the cities by name (a
// store lists a city that comes later after those it held).
std::string Everything(const DataSet& data) {
  std::string out = std::to_string(data.Files()) + " files, " + std::to_string(data.Rows()) +
                    " rows, " + std::to_string(data.AqiDisagreements()) + " disagreements, " +
                    std::to_string(data.HoursHeld()) + " hours from " + data.OldestTime() + " to " +
                    data.DataTime() + "\n";
  const auto all = [](int year) { return std::chrono::sys_days{std::chrono::year{year} / 1 / 1}; };
  std::map<std::string, const CityReport*> byName;
  for (const CityReport& city : data.Cities()) byName.emplace(city.latest.city, &city);
  for (const auto& [name, report] : byName) {
    const CityReport& city = *report;
    out += city.latest.city + " " + city.latest.time + " aqi " +
           std::to_string(city.quality.aqi.value_or(-1)) + " " + city.quality.core + " day";
    for (const auto& aqi : city.lastDay) out += " " + std::to_string(aqi.value_or(-1));
    for (const CityHour& hour : data.HoursOf(city, all(2000), all(2100))) {
      out += "\n  " + TimeText(hour.at);
      for (const auto& v : hour.values) out += " " + (v ? std::to_string(*v) : "-");
    }
    out += "\n";
  }
  return out;
}

TEST(DayBlock, KeepsEveryValueExactly) {
  for (const std::optional<std::int64_t> micros :
       std::initializer_list<std::optional<std::int64_t>>{
           0, 1'000'000, 1'100'000, 6'553'300'000,  // the largest that fits in tenths
           6'553'400'000, 12'345'000, 999'999'999'999'999, 50'000, std::nullopt}) {
    HourValues values{};
    values[IndexOf(Pollutant::Co)] = micros;
    values[IndexOf(Pollutant::Pm2_5)] = 35'000'000;  // the hour is held either way
    DayBlock block;
    block.Set(7, values, 65'535);  // does not fit: no published index
    EXPECT_EQ(block.Values(7), values) << micros.value_or(-1);
    EXPECT_EQ(block.PublishedAqi(7), std::nullopt);
    block.Set(7, values, 0);
    EXPECT_EQ(block.PublishedAqi(7), 0);
    EXPECT_EQ(block.HourCount(), 1u);
  }
}

// Each step changes the files; the store that merged the steps one by one must end where a
// data set built from the resulting files at once does.
TEST(ReadingsStore, MergingFileByFileEndsWhereAFreshBuildDoes) {
  const std::map<std::string, std::string> texts{
      {"a1", Own("甲,2026-12-14 14:00:00,,,150,,,,\n"
                 "甲,2026-12-15 12:00:00,61,,900,,,,\n"  // SO2 rated by the day's mean
                 "甲,2026-12-15 13:00:00,300,,2620,,,,\n"
                 "乙,2026-12-15 13:00:00,35,,,,,,\n")},
      {"b1",
       "date,hour,type,甲,丙\n"
       "20261215,12,PM2.5,80,10\n"
       "20261215,12,AQI,100,14\n"  // 80 rates 107 and 10 rates 15: two disagreements
       "20261215,14,SO2,2000,\n"
       "20261215,14,AQI,441,\n"},  // only while 13:00 of a1 is in the SO2 mean
      {"b2",
       "date,hour,type,甲,丙\n"
       "20261215,12,PM2.5,80,11\n"
       "20261215,12,AQI,107,16\n"
       "20261216,0,CO,1.5,\n"},
      {"c1", Own("丁,2026-12-13 01:00:00,1,2,3,4,0.5,6,7\n"
                 "丁,2026-10-01 01:00:00,1,,,,,,\n"  // days apart: kept in runs of their own
                 "甲,2026-11-20 05:00:00,,,,40,,,\n"
                 "甲,2026-12-15 11:00:00,12.345,,,,,,\n")},
  };
  struct Step {
    std::string name;
    std::optional<std::string> text;  // nullopt: removed
  };
  const std::vector<Step> steps{
      {"2.csv", texts.at("b1")}, {"1.csv", texts.at("a1")}, {"3.csv", texts.at("c1")},
      {"2.csv", texts.at("b2")}, {"1.csv", std::nullopt},   {"1.csv", texts.at("a1")},
      {"2.csv", std::nullopt},   {"3.csv", texts.at("b1")}, {"3.csv", std::nullopt},
  };
  ReadingsStore store(Table(), std::nullopt);
  std::map<std::string, ReadingsFile> files;
  for (const Step& step : steps) {
    std::vector<ReadingsStore::Change> change;
    if (step.text) {
      files[step.name] = Parse(*step.text);
      change.emplace_back(step.name, StoreFile(files[step.name]));
    } else {
      files.erase(step.name);
      change.emplace_back(step.name, std::nullopt);
    }
    store.Apply(std::move(change), {});
    std::vector<const ReadingsFile*> inOrder;
    for (const auto& [name, file] : files) inOrder.push_back(&file);
    EXPECT_EQ(Everything(*store.Current()), Everything(DataSet(inOrder, Table())))
        << "after " << step.name << (step.text ? " changed" : " removed");
  }

  // Every text a file of a directory, read on all cores at once, ends there too.
  const auto dir = std::filesystem::path(::testing::TempDir()) / "hazeboard-parallel-load";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<ReadingsFile> all;
  for (const auto& [name, text] : texts) {
    std::ofstream(dir / (name + ".csv"), std::ios::binary) << text;
    all.push_back(Parse(text));
  }
  std::vector<const ReadingsFile*> inOrder;
  for (const ReadingsFile& file : all) inOrder.push_back(&file);
  {
    const DataSource source(dir, Standard::Hj633_2012, std::chrono::hours{1},
                            std::chrono::days{100'000});
    EXPECT_EQ(source.LastError(), "");
    EXPECT_EQ(Everything(*source.Current()), Everything(DataSet(inOrder, Table())));
  }
  std::filesystem::remove_all(dir);
}

TEST(ReadingsStore, ARemovedFileGivesBackTheHoursItHid) {
  ReadingsStore store(Table(), std::nullopt);
  store.Apply({{"a", StoreFile(Parse(Own("甲,2026-12-15 14:00:00,35,,,,,,\n")))}}, {});
  store.Apply({{"b", StoreFile(Parse(Own("甲,2026-12-15 14:00:00,80,,,,,,\n")))}}, {});
  EXPECT_EQ(store.Current()->Find("甲")->quality.aqi, 107);
  store.Apply({{"b", std::nullopt}}, {});
  EXPECT_EQ(store.Current()->Find("甲")->quality.aqi, 50);
  EXPECT_EQ(store.Current()->Files(), 1u);
}

TEST(ReadingsStore, DropsHoursMoreThanTheKeptDaysBeforeTheLatest) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
  ReadingsStore store(Table(), std::chrono::days{1});
  store.Apply({{"a", StoreFile(Parse(Own("旧,2026-12-13 10:00:00,35,,,,,,\n"
                                         "甲,2026-12-14 11:00:00,35,,,,,,\n"
                                         "甲,2026-12-14 12:00:00,35,,,,,,\n"
                                         "甲,2026-12-15 12:00:00,80,,,,,,\n")))}},
              loadedAt);
  const auto data = store.Current();
  EXPECT_EQ(data->HoursHeld(), 2u);  // 12:00 the day before is exactly one day back: kept
  EXPECT_EQ(data->OldestTime(), "2026-12-14 12:00:00");
  EXPECT_EQ(data->Find("旧"), nullptr);  // a city without any hour left goes
  EXPECT_EQ(data->Rows(), 4u);           // the files' own counts stay

  // A later hour moves the window on.
  store.Apply({{"b", StoreFile(Parse(Own("乙,2026-12-15 13:00:00,35,,,,,,\n")))}}, loadedAt);
  EXPECT_EQ(store.Current()->HoursHeld(), 2u);
  EXPECT_EQ(store.Current()->OldestTime(), "2026-12-15 12:00:00");
  EXPECT_EQ(Everything(*data).find("旧"), std::string::npos);
}

// A wrong year in one file once moved the cutoff past every other city's hours, and they
// stayed gone after the file was mended.
TEST(ReadingsStore, AnHourDatedYearsAheadOfTheClockMovesNoCutoff) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
  ReadingsStore store(Table(), std::chrono::days{400});
  store.Apply({{"a.csv", StoreFile(Parse("date,hour,type,甲\n"
                                         "20261214,10,PM2.5,35\n"
                                         "20261215,10,PM2.5,35\n"))}},
              loadedAt);
  for (const std::string_view date : {"20621215", "20261215"}) {
    store.Apply(
        {{"b.csv", StoreFile(Parse("date,hour,type,乙\n" + std::string(date) + ",10,PM2.5,35\n"))}},
        loadedAt);
    const auto data = store.Current();
    ASSERT_NE(data->Find("甲"), nullptr) << date;
    EXPECT_EQ(data->HoursHeld(), 3u) << date;
    EXPECT_EQ(data->OldestTime(), "2026-12-14 10:00:00") << date;
  }
}

// With a day kept, a row a few hours ahead of the clock once set the cutoff from itself: the
// hours of the day before the true newest hour were dropped, and with them its 24-hour values.
TEST(ReadingsStore, TheCutoffFollowsTheNewestHourNotAheadOfTheClock) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};  // 08:00 China
  ReadingsStore store(Table(), std::chrono::days{1});
  std::string day = "date,hour,type,甲\n";
  for (int hour = 8; hour < 24; ++hour) day += "20261215," + std::to_string(hour) + ",PM2.5,35\n";
  for (int hour = 0; hour < 8; ++hour) day += "20261216," + std::to_string(hour) + ",PM2.5,35\n";
  store.Apply({{"a.csv", StoreFile(Parse(day))}}, loadedAt);
  EXPECT_EQ(store.Current()->HoursHeld(), 24u);
  store.Apply({{"b.csv", StoreFile(Parse("date,hour,type,乙\n20261216,20,PM2.5,35\n"))}}, loadedAt);
  EXPECT_EQ(store.Current()->HoursHeld(), 25u);
  EXPECT_EQ(store.Current()->OldestTime(), "2026-12-15 08:00:00");
}

// Last-Modified is the load time to the second. Each load within one second once moved it a
// second on, so that quick changes ran it ahead of the clock (RFC 9110 forbids a Last-Modified
// after Date) and a client's date from that future validated changed data after a restart.
// A load now keeps the clock's time and is marked when it shares its second with the one
// before, so a date naming that second validates neither; a clock set back keeps the last time.
TEST(NetworkStore, QuickChangesStayAtTheClocksTimeAndMarkTheSecondTheyShare) {
  const auto at =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::milliseconds{100};
  struct Load {
    std::chrono::system_clock::time_point at;
    std::chrono::system_clock::time_point loadedAt;
    bool secondShared;
  };
  const std::vector<Load> loads{
      {at, at, false},
      {at + std::chrono::milliseconds{300}, at + std::chrono::milliseconds{300}, true},
      {at + std::chrono::milliseconds{600}, at + std::chrono::milliseconds{600}, true},
      {at + std::chrono::seconds{2}, at + std::chrono::seconds{2}, false},
      {at - std::chrono::hours{1}, at + std::chrono::seconds{2}, true},
  };
  NetworkStore store(Table(), std::nullopt);
  int pm25 = 30;
  for (const Load& load : loads) {
    store.Apply(
        {{"a",
          StoreFile(Parse(Own("甲,2026-12-15 14:00:00," + std::to_string(++pm25) + ",,,,,,\n")))}},
        load.at);
    EXPECT_EQ(store.Current()->loadedAt, load.loadedAt);
    EXPECT_EQ(store.Current()->secondShared, load.secondShared);
  }
}

// Big files read side by side once held a big parse each at once.
TEST(ParallelTasks, HoldNoMoreThanTheBudgetAtOnceButRunATaskOverItAlone) {
  const std::vector<std::size_t> costs{5, 5, 5, 12, 1, 1, 1, 1, 9, 3, 0, 10};
  constexpr std::size_t kBudget = 10;
  std::mutex mutex;
  std::size_t held = 0;
  std::size_t running = 0;
  std::size_t mostHeldBeside = 0;  // by tasks running beside another
  std::vector<std::size_t> started;
  RunWithinBudget(costs, kBudget, [&](std::size_t i) {
    {
      const std::lock_guard lock(mutex);
      started.push_back(i);
      held += costs[i];
      ++running;
      if (running > 1) mostHeldBeside = std::max(mostHeldBeside, held);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{2});  // time for others to start
    const std::lock_guard lock(mutex);
    held -= costs[i];
    --running;
  });
  EXPECT_LE(mostHeldBeside, kBudget);
  std::sort(started.begin(), started.end());
  std::vector<std::size_t> each(costs.size());
  std::iota(each.begin(), each.end(), 0);
  EXPECT_EQ(started, each);
}

TEST(DataSet, HoursOfListsTheHeldHoursInTheRangeInOrder) {
  const DataSet data(Parse(Own("甲,2026-12-15 14:00:00,80,,,,,,\n"
                               "甲,2026-12-14 23:00:00,35,,,,,,\n"
                               "甲,2026-12-15 01:00:00,,,,,2.5,,\n"
                               "乙,2026-12-15 00:00:00,10,,,,,,\n")),
                     Table());
  const auto at = [](int day, int hour) {
    return std::chrono::sys_days{std::chrono::year{2026} / 12 / day} + std::chrono::hours{hour};
  };
  const auto hours = data.HoursOf(*data.Find("甲"), at(14, 23), at(15, 13));
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].at, at(14, 23));
  EXPECT_EQ(hours[0].values[IndexOf(Pollutant::Pm2_5)], 35'000'000);
  EXPECT_EQ(hours[1].at, at(15, 1));
  EXPECT_EQ(hours[1].values[IndexOf(Pollutant::Co)], 2'500'000);
  EXPECT_EQ(hours[1].values[IndexOf(Pollutant::Pm2_5)], std::nullopt);
  EXPECT_TRUE(data.HoursOf(*data.Find("甲"), at(15, 15), at(16, 0)).empty());
  const auto all = data.HoursOf(*data.Find("甲"), std::chrono::sys_seconds::min(),
                                std::chrono::sys_seconds::max());
  EXPECT_EQ(all.size(), 3u);
}

}  // namespace
}  // namespace hazeboard::service
