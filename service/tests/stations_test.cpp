// Monitoring stations apart from HTTP: the station list, telling station files from city
// files, the store that keeps both kinds, the map's projection and the page made once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/cache_validators.h"
#include "pages/albers_projection.h"
#include "pages/page_memo.h"
#include "pages/stale_mark.h"
#include "readings/data_set.h"
#include "readings/file_format.h"
#include "readings/network_store.h"
#include "readings/station_files.h"
#include "readings/station_list.h"
#include "readings/station_set.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

constexpr std::string_view kHeader = "监测点编码,监测点名称,城市,经度,纬度,对照点\n";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Describe(const StationList& list) {
  std::string out = std::to_string(list.readRows) + " read, " + std::to_string(list.skippedRows) +
                    " rows and " + std::to_string(list.skippedCells) + " cells skipped:";
  for (const StationEntry& s : list.stations) {
    out += " " + s.code + "/" + s.name + "/" + s.city + "/";
    if (s.position) out += std::to_string(s.position->lon) + "," + std::to_string(s.position->lat);
    out += s.control ? "/Y" : "/N";
  }
  return out;
}

TEST(StationList, ReadsTheNetworksLayout) {
  struct Case {
    std::string text;
    std::string expected;  // or "refused"
  };
  const std::string header(kHeader);
  const std::vector<Case> cases{
      {std::string(kBom) + header + "1001A,万寿西宫,北京,116.366,39.8673,N\r\n",
       "1 read, 0 rows and 0 cells skipped: 1001A/万寿西宫/北京/116.366000,39.867300/N"},
      {"# sample data\n" + header + "\n1002A,定陵,北京,116.17,40.29,Y\n",
       "1 read, 0 rows and 0 cells skipped: 1002A/定陵/北京/116.170000,40.290000/Y"},
      // Listed without a position, with a broken one, with an unknown control mark.
      {header + "1003A,东四,北京,,,N\n1004A,天坛,北京,east,39.88,\n1005A,\"官园, "
                "西\",北京,116.3,39.9,?\n",
       "3 read, 0 rows and 2 cells skipped: 1003A/东四/北京//N 1004A/天坛/北京//N "
       "1005A/官园, 西/北京/116.300000,39.900000/N"},
      // Out of range is no position.
      {header + "1006A,甲,乙,190,39,N\n", "1 read, 0 rows and 1 cells skipped: 1006A/甲/乙//N"},
      // No code, a short row, an open quote: skipped. A later row for a code wins.
      {header + "北京,甲,乙,1,2,N\n1007A,甲\n1008A,\"甲,乙,1,2,N\n1009A,旧,丙,1,2,N\n"
                "1009A,新,丙,1,2,Y\n",
       "2 read, 3 rows and 0 cells skipped: 1009A/新/丙/1.000000,2.000000/Y"},
      {"code,name,city,lon,lat,control\n1001A,a,b,1,2,N\n", "refused"},
      {"", "refused"},
  };
  for (const Case& c : cases) {
    const StationListParse parse = ParseStationList(c.text);
    EXPECT_EQ(parse.list ? Describe(*parse.list) : "refused", c.expected) << c.text;
  }
}

TEST(StationList, CodesAndHeadersTellStationFilesFromCityFiles) {
  struct Case {
    std::string_view text;
    bool code;
  };
  for (const Case& c : std::vector<Case>{{"1001A", true},
                                         {"123B", true},
                                         {"123456Z", true},
                                         {"12A", false},
                                         {"1001a", false},
                                         {"A1001", false},
                                         {"北京", false},
                                         {"", false}}) {
    EXPECT_EQ(IsStationCode(c.text), c.code) << c.text;
  }
  struct Header {
    std::string_view line;
    bool stations;
  };
  for (const Header& h : std::vector<Header>{{"date,hour,type,1001A,1002A", true},
                                             {"date,hour,type,1001A,北京", false},
                                             {"date,hour,type,北京", false},
                                             {"city,time,1001A", false}}) {
    EXPECT_EQ(IsStationDailyHeader(h.line), h.stations) << h.line;
  }
}

std::optional<StoredFile> Store(std::string_view text) {
  StoredParse parse = StoreReadingsFile(text);
  EXPECT_TRUE(parse.file) << parse.error;
  return std::move(parse.file);
}

std::string Daily(std::string_view columns, std::string_view rows) {
  return "date,hour,type," + std::string(columns) + "\n" + std::string(rows);
}

const Station* Find(const DataSet& data, std::string_view code) {
  return data.Stations().Find(code);
}

TEST(NetworkStore, KeepsEachKindApartAndFollowsAFileThatChangesKind) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
  NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::chrono::days{1});
  store.Apply({{"china_cities_20261215.csv", Store(Daily("北京", "20261215,14,PM2.5,35\n"))},
               {"china_sites_20261215.csv",
                Store(Daily("1001A,1002A",
                            // 1002A's published index is wrong: one disagreement.
                            "20261215,14,AQI,107,60\n20261215,14,PM2.5,80,35\n"))},
               {"list.csv", Store(std::string(kHeader) + "1001A,万寿西宫,北京,116.366,39.8673,N\n"
                                                         "1003A,定陵,北京,,,Y\n")}},
              loadedAt);
  auto data = store.Current();
  EXPECT_EQ(data->Files(), 1u);
  EXPECT_EQ(data->Cities().size(), 1u);
  const StationSet& stations = data->Stations();
  ASSERT_EQ(stations.All().size(), 3u);
  EXPECT_EQ(stations.Hours().Files(), 1u);
  EXPECT_EQ(stations.Hours().AqiDisagreements(), 1u);
  EXPECT_EQ(Find(*data, "1001A")->report->quality.aqi, 107);
  EXPECT_EQ(Find(*data, "1001A")->City(), "北京");
  EXPECT_EQ(Find(*data, "1002A")->listed, nullptr);  // served by its code alone
  EXPECT_EQ(Find(*data, "1003A")->report, nullptr);  // listed, no hours
  EXPECT_EQ(stations.OfCity("北京").size(), 2u);
  EXPECT_TRUE(stations.NamesCity("北京"));
  EXPECT_EQ(store.FileCount(), 3u);

  // The station file rewritten as a city file: its stations go, its city comes.
  store.Apply({{"china_sites_20261215.csv", Store(Daily("上海", "20261215,14,PM2.5,35\n"))}},
              loadedAt);
  data = store.Current();
  EXPECT_NE(data->Find("上海"), nullptr);
  EXPECT_EQ(Find(*data, "1002A"), nullptr);
  EXPECT_EQ(Find(*data, "1001A")->report, nullptr);
  EXPECT_EQ(data->Stations().Hours().AqiDisagreements(), 0u);

  // The kept days hold for stations as for cities; the last list going leaves its names as
  // last loaded.
  store.Apply({{"china_sites_20261216.csv",
                Store(Daily("1001A", "20261213,10,PM2.5,35\n20261215,13,PM2.5,35\n"))},
               {"list.csv", std::nullopt}},
              loadedAt);
  data = store.Current();
  ASSERT_NE(Find(*data, "1001A"), nullptr);
  EXPECT_EQ(data->Stations().Hours().HoursHeld(), 1u);
  EXPECT_NE(Find(*data, "1001A")->listed, nullptr);
  EXPECT_NE(Find(*data, "1003A"), nullptr);
  EXPECT_EQ(store.FileCount(), 3u);
}

// A kind's last file rewritten as another kind once left that kind's data served, as if the
// file had been removed.
TEST(NetworkStore, AKindsLastFileRewrittenAsAnotherKindLeavesIt) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
  const std::string list = std::string(kHeader) + "1001A,万寿西宫,北京,116.366,39.8673,N\n";
  const std::string sites = Daily("1001A", "20261215,14,PM2.5,35\n");
  const std::string cities = Daily("北京", "20261215,14,PM2.5,35\n");
  {
    NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::nullopt);
    store.Apply({{"a.csv", Store(list)}, {"c.csv", Store(cities)}}, loadedAt);
    store.Apply({{"a.csv", Store(sites)}}, loadedAt);
    const Station* station = Find(*store.Current(), "1001A");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->listed, nullptr);  // the list's name went with it
    EXPECT_NE(station->report, nullptr);
  }
  {
    NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::nullopt);
    store.Apply({{"a.csv", Store(cities)}}, loadedAt);
    store.Apply({{"a.csv", Store(sites)}}, loadedAt);
    EXPECT_EQ(store.Current()->Find("北京"), nullptr);
    EXPECT_EQ(store.Current()->Files(), 0u);
    EXPECT_NE(Find(*store.Current(), "1001A"), nullptr);
  }
}

// Made-up stations beside real city files were shown as real, and real stations beside the
// made-up cities were labelled sample: the label followed the city data. Each kind now carries
// its own flag, and a kind's sample files step aside once a real file of the kind is held (so
// made-up and real data never mix), coming back when no real one is left.
TEST(NetworkStore, EachKindIsSampleOnItsOwnAndItsSampleStepsAsideForRealData) {
  const auto loadedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
  const std::string marker = "# sample data\n";
  const std::string sampleList = marker + std::string(kHeader) + "1001A,文化宫,北京,116.3,39.9,N\n";
  const std::string realList = std::string(kHeader) + "1002A,万寿西宫,上海,121.4,31.2,N\n";
  NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::nullopt);
  const auto flags = [&store] {
    const DataSet& data = *store.Current();
    const StationSet& stations = data.Stations();
    std::string out = data.Sample() ? "cities sample" : "cities real";
    out += stations.Hours().Sample() ? ", stations sample" : ", stations real";
    out += stations.Lists().sample ? ", list sample" : ", list real";
    for (const CityReport& city : data.Cities()) out += " " + city.latest.city;
    for (const Station& station : stations.All()) {
      out += " " + station.code + (station.report != nullptr ? "+hours" : "");
    }
    return out;
  };
  struct Step {
    const char* what;
    std::vector<NetworkStore::Change> changes;
    std::string flags;
  };
  std::vector<Step> steps;
  steps.push_back(
      {"the shipped sample", {}, "cities sample, stations sample, list sample 北京 1001A+hours"});
  steps.back().changes.emplace_back("sample-readings.csv",
                                    Store(marker + Daily("北京", "20261215,14,PM2.5,35\n")));
  steps.back().changes.emplace_back("china_sites_20261213.csv",
                                    Store(marker + Daily("1001A", "20261215,14,PM2.5,35\n")));
  steps.back().changes.emplace_back("sample-station-list.csv", Store(sampleList));
  steps.push_back(
      {"a real city file", {}, "cities real, stations sample, list sample 上海 1001A+hours"});
  steps.back().changes.emplace_back("china_cities_20261216.csv",
                                    Store(Daily("上海", "20261215,14,PM2.5,35\n")));
  steps.push_back({"a real station file",
                   {},
                   "cities real, stations real, list sample 上海 1001A 1002A+hours"});
  steps.back().changes.emplace_back("china_sites_20261216.csv",
                                    Store(Daily("1002A", "20261215,14,PM2.5,35\n")));
  steps.push_back({"a real list", {}, "cities real, stations real, list real 上海 1002A+hours"});
  steps.back().changes.emplace_back("stations.csv", Store(realList));
  steps.push_back(
      {"the real city file gone", {}, "cities sample, stations real, list real 北京 1002A+hours"});
  steps.back().changes.emplace_back("china_cities_20261216.csv", std::nullopt);
  steps.push_back({"the sample city file gone too: the last good data stays",
                   {},
                   "cities sample, stations real, list real 北京 1002A+hours"});
  steps.back().changes.emplace_back("sample-readings.csv", std::nullopt);
  for (Step& step : steps) {
    store.Apply(std::move(step.changes), loadedAt);
    EXPECT_EQ(flags(), step.flags) << step.what;
  }
}

TEST(AlbersProjection, LandsOnHandComputedPoints) {
  // n = (sin 25° + sin 47°) / 2, C = cos² 25° + 2n sin 25°, ρ0 = √C / n; on the central
  // meridian y = ρ0 − ρ, and at either standard parallel ρ = cos φ / n.
  const double rad = std::acos(-1.0) / 180;
  const double n = (std::sin(25 * rad) + std::sin(47 * rad)) / 2;
  const double rho0 =
      std::sqrt(std::cos(25 * rad) * std::cos(25 * rad) + 2 * n * std::sin(25 * rad)) / n;
  struct Case {
    double lon, lat, x, y;
  };
  const std::vector<Case> cases{
      {105, 0, 0, 0},
      {105, 25, 0, rho0 - std::cos(25 * rad) / n},
      {105, 47, 0, rho0 - std::cos(47 * rad) / n},
      // Worked by hand from the same formulas: θ = n·11.4°, ρ = √(C − 2n sin 39.9°) / n.
      {116.4, 39.9, 0.149739, 0.684389},
      {93.6, 39.9, -0.149739, 0.684389},  // mirrored about the central meridian
      {73, 18, -0.535691, 0.378579},
  };
  for (const Case& c : cases) {
    const PlanePoint p = ProjectAlbersChina(c.lon, c.lat);
    EXPECT_NEAR(p.x, c.x, 1e-6) << c.lon << " " << c.lat;
    EXPECT_NEAR(p.y, c.y, 1e-6) << c.lon << " " << c.lat;
  }
  EXPECT_NEAR(rho0, 1.982980, 1e-6);
}

TEST(PageMemo, MakesThePageOncePerDataSet) {
  PageMemo memo;
  int built = 0;
  const auto build = [&built] { return "page " + std::to_string(++built); };
  auto first = std::make_shared<const DataSet>();
  EXPECT_EQ(memo.Get(first, build)->body, "page 1");
  EXPECT_EQ(memo.Get(first, build)->body, "page 1");
  const auto second = std::make_shared<const DataSet>();
  EXPECT_EQ(memo.Get(second, build)->body, "page 2");
  const auto again = memo.Get(first, build);
  EXPECT_EQ(again->body, "page 3");
  EXPECT_EQ(again->etag, StrongEtag("page 3"));
  // A page that marks stale hours is made again when the mark moves, and only then.
  const std::chrono::sys_seconds hour{std::chrono::hours{490'000}};
  EXPECT_EQ(memo.Get(first, build, hour)->body, "page 4");
  EXPECT_EQ(memo.Get(first, build, hour)->body, "page 4");
  EXPECT_EQ(memo.Get(first, build, hour + std::chrono::hours{1})->body, "page 5");
}

// A station's latest hour older than --stale-after is marked, as /healthz judges the age: on
// China time, an hour exactly that old still current. The mark is a whole hour, and says from
// when it holds, so that what is made with it can be kept until it moves.
TEST(StaleMark, MarksAnHourOlderThanTheLimitAndMovesHourly) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  const std::chrono::sys_seconds day{std::chrono::sys_days{std::chrono::year{2026} / 12 / 17}};
  const auto reportAt = [](std::chrono::sys_seconds at) {
    CityReport report;
    report.latest.at = at;
    return report;
  };
  ReadingsFile sampleFile;
  sampleFile.sample = true;
  const DataSet real;
  const DataSet sample(sampleFile, BreakpointsOf(Standard::Hj633_2012));
  struct Case {
    const DataSet& stations;
    std::chrono::seconds staleAfter;
    std::chrono::sys_seconds now;      // UTC; the hours below are China time, eight hours ahead
    std::chrono::sys_seconds current;  // the oldest hour not marked
    std::chrono::sys_seconds since;
  };
  const std::chrono::sys_seconds never = std::chrono::sys_seconds::min();
  for (const Case& c : std::initializer_list<Case>{
           {real, hours{3}, day + hours{10} + minutes{30}, day + hours{16},
            day + hours{10} + seconds{1}},
           {real, hours{3}, day + hours{10}, day + hours{15}, day + hours{9} + seconds{1}},
           {real, hours{3}, day + hours{9} + seconds{1}, day + hours{15},
            day + hours{9} + seconds{1}},
           {real, seconds{0}, day + hours{10}, never, {}},
           {sample, hours{3}, day + hours{10}, never, {}},
       }) {
    const StaleMark mark =
        StaleMarkAt(c.stations, c.staleAfter, std::chrono::system_clock::time_point{c.now});
    const std::string name = TimeText(c.now);
    EXPECT_EQ(mark.before, c.current) << name;
    EXPECT_EQ(mark.since, std::chrono::system_clock::time_point{c.since}) << name;
    if (c.current == never) {
      const CityReport old = reportAt(day - std::chrono::days{364});
      EXPECT_FALSE(mark.Stale(&old)) << name;
      continue;
    }
    const CityReport current = reportAt(c.current);
    const CityReport older = reportAt(c.current - hours{1});
    EXPECT_FALSE(mark.Stale(&current)) << name;
    EXPECT_TRUE(mark.Stale(&older)) << name;
    EXPECT_FALSE(mark.Stale(nullptr)) << name;
  }
}

}  // namespace
}  // namespace hazeboard::service
