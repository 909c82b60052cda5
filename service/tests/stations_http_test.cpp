// The stations over HTTP: /api/v1/stations, a station's history, the city page's station
// table, the station page and the map page, over a small directory of station files.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "http/cache_validators.h"
#include "http_client.h"
#include "pages/map_page.h"
#include "readings/file_bounds.h"
#include "running_service.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

using test::TempDir;

// The leading UTF-8 byte-order mark must be skipped before the header is read. 1002A's name holds
// HTML tags to test escaping, 1003A has no coordinates, and 1004A in 天津 has no hours in any hour
// file.
constexpr std::string_view kList =
    "\xEF\xBB\xBF监测点编码,监测点名称,城市,经度,纬度,对照点\n"
    "1001A,万寿西宫,北京,116.366,39.8673,N\n"
    "1002A,<b>东四</b>,北京,116.417,39.929,Y\n"
    "1003A,徐汇上师大,上海,,,N\n"
    "1004A,南开区,天津,117.145,39.1097,N\n";

// Only 1001A's PM2.5 at hour 14 varies: "80" gives AQI 107 and "35" gives 50. 9001A has hours but
// no list entry, and its hour-14 cell is empty, so its latest hour is 13. 1002A's latest hour, 14,
// has PM2.5 35.
std::string StationHours(std::string_view pm25At14) {
  return "date,hour,type,1001A,1002A,1003A,9001A\n"
         "20261215,13,PM2.5,35,80,35,35\n"
         "20261215,14,AQI,,,50,\n"
         "20261215,14,PM2.5," +
         std::string(pm25At14) + ",35,35,\n";
}

// Fixed dates, served as current: none of these stations' hours is marked stale.
ServiceSettings NeverStale() {
  ServiceSettings settings;
  settings.staleAfter = std::chrono::seconds{0};
  return settings;
}

class Stations : public ::testing::Test {
 protected:
  // dir_ is declared before service_, so it is built first, and Prepared writes every file before
  // the service starts reading the folder.
  Stations() : service_(Prepared(dir_), NeverStale()) {}

  static const std::filesystem::path& Prepared(const TempDir& dir) {
    test::WriteFile(dir.Path() / "china_cities_20261215.csv",
                    "date,hour,type,北京,上海\n20261215,14,PM2.5,35,35\n");
    test::WriteFile(dir.Path() / "china_sites_20261215.csv", StationHours("80"));
    test::WriteFile(dir.Path() / "stations.csv", kList);
    return dir.Path();
  }

  // A failed request is recorded as a test failure, and an empty reply is returned so the
  // remaining checks still run.
  test::HttpReply Get(const std::string& target, std::vector<std::string> headers = {}) {
    const auto reply = test::Get(service_.Port(), target, std::move(headers));
    EXPECT_TRUE(reply) << target;
    return reply.value_or(test::HttpReply{});
  }

  TempDir dir_;
  test::RunningService service_;
};

// A body that is not a JSON object yields the sentinel "not JSON", so the comparison fails and
// shows why. The code assumes a "stations" array with a string "code" in each entry.
std::vector<std::string> Codes(const std::string& body) {
  rapidjson::Document document;
  document.Parse(body.c_str(), body.size());
  std::vector<std::string> codes;
  if (document.HasParseError() || !document.IsObject()) return {"not JSON"};
  for (const auto& station : document["stations"].GetArray()) {
    codes.emplace_back(station["code"].GetString());
  }
  return codes;
}

TEST_F(Stations, ListsEveryStationOrOneCitysByCode) {
  struct Case {
    std::string target;
    int status;
    std::vector<std::string> codes;
  };
  // City values are percent-encoded UTF-8; the first is 北京. The full list includes 9001A, which
  // has hours but no list entry.
  const std::vector<Case> cases{
      {"/api/v1/stations", 200, {"1001A", "1002A", "1003A", "1004A", "9001A"}},
      {"/api/v1/stations?city=%E5%8C%97%E4%BA%AC", 200, {"1001A", "1002A"}},
      {"/api/v1/stations?city=%E5%A4%A9%E6%B4%A5", 200, {"1004A"}},  // 天津: in the list only
      {"/api/v1/stations?city=%E5%B9%BF%E5%B7%9E", 404, {}},         // 广州
      {"/api/v1/stations?city=%ZZ", 400, {}},
      {"/api/v1/stations?city=", 400, {}},
      {"/api/v1/stations?format=xml", 400, {}},
  };
  for (const Case& c : cases) {
    const test::HttpReply reply = Get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8") << c.target;
    if (c.status == 200) {
      EXPECT_EQ(Codes(reply.body), c.codes) << c.target;
      EXPECT_EQ(reply.Header("Cache-Control"), "public, max-age=60");
      // Sending back the ETag must give 304. A missing ETag sends an empty one, which must not
      // match.
      EXPECT_EQ(Get(c.target, {"If-None-Match: " + reply.Header("ETag").value_or("")}).status, 304);
    } else {
      // Error replies are not cached, and each carries an "error" field.
      EXPECT_EQ(reply.Header("Cache-Control"), "no-store") << c.target;
      EXPECT_NE(reply.body.find("\"error\""), std::string::npos) << c.target;
    }
  }
}

TEST_F(Stations, GiveEachStationsListEntryAndLatestHour) {
  const test::HttpReply json = Get("/api/v1/stations?city=%E5%8C%97%E4%BA%AC");
  const std::string expected =
      R"({"standard":"HJ 633-2012","stations":[{"code":"1001A","name":"万寿西宫","city":"北京",)"
      R"("lon":116.366,"lat":39.8673,"control":false,"time":"2026-12-15 14:00:00","aqi":107,)"
      R"("level":"轻度污染","core":"PM2.5","pm2_5":80,"pm2_5_iaqi":107,"pm10":null,)";
  EXPECT_EQ(json.body.substr(0, expected.size()), expected);
  const test::HttpReply csv = Get("/api/v1/stations?format=csv");
  EXPECT_EQ(csv.Header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.body.substr(0, csv.body.find("\r\n")),
            "code,name,city,lon,lat,control,time,aqi,level,core,pm2_5,pm2_5_iaqi,pm10,pm10_iaqi,"
            "so2,so2_iaqi,no2,no2_iaqi,co,co_iaqi,o3,o3_iaqi,o3_8h,o3_8h_iaqi,stale");
  // 1004A is listed but has no hour, so every field from time onward is empty.
  EXPECT_NE(csv.body.find("\r\n1004A,南开区,天津,117.145,39.1097,false,,,,,"), std::string::npos);
  // The row before 1004A is 1003A's, which ends in stale=false because it has a current hour. Rows
  // are in code order.
  EXPECT_NE(csv.body.find(",false\r\n1004A,"), std::string::npos);  // 1003A's hour: current
  EXPECT_NE(csv.body.find(",\r\n9001A,"), std::string::npos);       // 1004A: no hour, no mark
  // 9001A has no list entry: its name, city, lon, lat and control are empty. Its latest hour is
  // 13, where PM2.5 35 gives AQI 50, level 优.
  EXPECT_NE(csv.body.find("\r\n9001A,,,,,,2026-12-15 13:00:00,50,优,"), std::string::npos);
}

TEST_F(Stations, HistoryOfAStationHasTheCitysShape) {
  struct Case {
    std::string target;
    int status;
    std::string start;
  };
  const std::vector<Case> cases{
      {"/api/v1/history?station=1001A&hours=2", 200,
       R"({"station":"1001A","name":"万寿西宫","city":"北京","standard":"HJ 633-2012","hours":[)"
       R"({"time":"2026-12-15 13:00:00","aqi":50,)"},
      {"/api/v1/history?station=9001A&hours=1", 200,
       R"({"station":"9001A","name":null,"city":null,"standard":"HJ 633-2012","hours":[)"
       R"({"time":"2026-12-15 13:00:00",)"},
      {"/api/v1/history?station=1004A", 200,
       R"({"station":"1004A","name":"南开区","city":"天津","standard":"HJ 633-2012","hours":[]})"},
      {"/api/v1/history?station=1001A&hours=1&format=csv", 200,
       "station,name,city,time,aqi,level,core,"},
      {"/api/v1/history?station=1999A", 404, R"({"error":"unknown station"})"},
      {"/api/v1/history?station=1001A&city=%E5%8C%97%E4%BA%AC", 400,
       R"({"error":"city and station cannot be given together"})"},
      {"/api/v1/history?station=", 400, R"({"error":"missing or malformed station"})"},
      {"/api/v1/history?station=1001A&hours=0", 400, R"({"error":"hours must be)"},
      {"/api/v1/daily?station=1001A&days=1", 200,
       R"({"station":"1001A","name":"万寿西宫","city":"北京","standard":"HJ 633-2012","days":[)"},
  };
  for (const Case& c : cases) {
    const test::HttpReply reply = Get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.body.substr(0, c.start.size()), c.start) << c.target;
  }
}

TEST_F(Stations, CityPageListsItsStationsAndEachHasAPage) {
  const test::HttpReply city = Get("/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC");
  ASSERT_EQ(city.status, 200);
  EXPECT_NE(city.body.find("<table id=\"stations\">"), std::string::npos);
  // Station links use the code, not the name.
  EXPECT_NE(city.body.find("<a href=\"/data/pm2.5/station?code=1001A\">万寿西宫</a>"),
            std::string::npos);
  // The tagged name must appear escaped, never as raw markup.
  EXPECT_NE(city.body.find("&lt;b&gt;东四&lt;/b&gt;</a>"), std::string::npos);
  EXPECT_EQ(city.body.find("<b>东四"), std::string::npos);

  const test::HttpReply station = Get("/data/pm2.5/station?code=1002A");
  ASSERT_EQ(station.status, 200);
  EXPECT_NE(station.body.find("<h1>&lt;b&gt;东四&lt;/b&gt; 监测点空气质量</h1>"),
            std::string::npos);
  EXPECT_NE(station.body.find("id=\"aqi-72h\""), std::string::npos);
  EXPECT_NE(station.body.find("<table id=\"hours\">"), std::string::npos);
  EXPECT_NE(station.body.find("href=\"/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC\""),
            std::string::npos);
  // Being listed is enough for a page; 1999A is neither listed nor in any hour file.
  EXPECT_EQ(Get("/data/pm2.5/station?code=1004A").status, 200);  // listed, no hours
  EXPECT_EQ(Get("/data/pm2.5/station?code=1999A").status, 404);
  EXPECT_EQ(Get("/data/pm2.5/station").status, 400);
}

// One decimal place. The expected strings at 408 are built with this, so the page must print cx
// and cy at the same precision.
std::string Coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

TEST_F(Stations, MapDrawsEveryPlacedStationWhereTheProjectionPutsIt) {
  const test::HttpReply map = Get("/data/pm2.5/map");
  ASSERT_EQ(map.status, 200);
  // Groups 1 to 4 capture code, AQI, cx and cy.
  const std::regex dot(
      "<circle data-code=\"([0-9A-Z]+)\" data-aqi=\"([0-9]*)\" cx=\"([0-9.]+)\" "
      "cy=\"([0-9.]+)\"");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(map.body.begin(), map.body.end(), dot);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " +
                    (*it)[4].str());
  }
  // MapPosition is the same projection the page uses, so the expected coordinates follow from it.
  const PlanePoint wanshou = MapPosition(116.366, 39.8673);
  const PlanePoint nankai = MapPosition(117.145, 39.1097);
  // 天津 has no city page, so its dot has no link and comes first; 北京's dots share one.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "1004A  " + Coordinate(nankai.x) + " " + Coordinate(nankai.y),
                       "1001A 107 " + Coordinate(wanshou.x) + " " + Coordinate(wanshou.y),
                       "1002A 50 " + Coordinate(MapPosition(116.417, 39.929).x) + " " +
                           Coordinate(MapPosition(116.417, 39.929).y)}));
  // A current hour is titled as name, city, AQI, level and MM-DD HH:MM.
  EXPECT_NE(map.body.find("<title>万寿西宫 北京 AQI 107 轻度污染 12-15 14:00</title>"),
            std::string::npos);
  EXPECT_NE(map.body.find("<a href=\"/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC\">\n<circle "
                          "data-code=\"1001A\""),
            std::string::npos);
  EXPECT_NE(map.body.find("id=\"legend\""), std::string::npos);
  // The map must work with no script at all.
  EXPECT_EQ(map.body.find("<script"), std::string::npos);
  EXPECT_NE(Get("/data/pm2.5/").body.find("href=\"/data/pm2.5/map\""), std::string::npos);

  // A new hour is drawn: the page follows the data.
  dir_.ReplaceFile(dir_.Path() / "china_sites_20261215.csv", StationHours("35"));
  // The service reloads on its own after the file changes, so the test polls until the new AQI
  // (50, from PM2.5 35) appears.
  EXPECT_TRUE(test::WaitUntil([&] {
    return Get("/data/pm2.5/map").body.find("data-code=\"1001A\" data-aqi=\"50\"") !=
           std::string::npos;
  }));
}

// "YYYYMMDD,H", as a daily file names an hour.
std::string DailyHour(std::chrono::sys_seconds at) {
  // TimeText gives "YYYY-MM-DD HH:MM:SS". stoi drops the hour's leading zero: "2026-12-15
  // 09:00:00" becomes "20261215,9".
  const std::string time = TimeText(at);
  return time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "," +
         std::to_string(std::stoi(time.substr(11, 2)));
}

// A station whose last hour was a year old was drawn in its grade's colour, titled without the
// year, and shown as current on its city's page, its own page and in /api/v1/stations.
TEST(StaleStations, AreGreyAndDatedInFullWhereverTheyAreShown) {
  // The current China hour, less one and floored, is already complete. `old` is 364 days before
  // it, and default settings are used, so only `old` counts as stale.
  const auto now = std::chrono::floor<std::chrono::hours>(
      ChinaTime(std::chrono::system_clock::now()) - std::chrono::hours{1});
  const std::chrono::sys_seconds old = now - std::chrono::days{364};
  const std::string oldTime = TimeText(old);
  const std::string nowTime = TimeText(now);
  TempDir dir;
  test::WriteFile(dir.Path() / "cities.csv",
                  "date,hour,type,北京\n" + DailyHour(now) + ",PM2.5,35\n");
  // 1002A has only the old hour (PM2.5 80, AQI 107); 1001A has only the current one (PM2.5 35, AQI
  // 50).
  test::WriteFile(dir.Path() / "sites.csv", "date,hour,type,1001A,1002A\n" + DailyHour(old) +
                                                ",PM2.5,,80\n" + DailyHour(now) + ",PM2.5,35,\n");
  test::WriteFile(dir.Path() / "stations.csv", kList);
  test::RunningService service(dir.Path());
  struct Case {
    std::string target;
    std::vector<std::string> parts;
  };
  for (const Case& c : std::vector<Case>{
           {"/data/pm2.5/map",
            {"class=\"stale\"><title>&lt;b&gt;东四&lt;/b&gt; 北京 AQI 107 " +
                 oldTime.substr(0, 16) + " 已过时</title>",
             "class=\"g0\"><title>万寿西宫 北京 AQI 50 优 " + nowTime.substr(5, 11) + "</title>"}},
           {"/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC",
            {"<tr data-code=\"1002A\" class=\"stale\">",
             "<td class=\"time\">" + oldTime + " 已过时</td>", "<tr data-code=\"1001A\">",
             "<td class=\"time\">" + nowTime + "</td>"}},
           {"/api/v1/stations?city=%E5%8C%97%E4%BA%AC",
            {R"("o3_8h_iaqi":null,"stale":false},)", R"("o3_8h_iaqi":null,"stale":true}]})"}},
           {"/data/pm2.5/station?code=1002A",
            {"<span class=\"aqi stale\">AQI 107 ",
             "<span class=\"stale\">时间 " + oldTime + " 已过时</span>"}},
           {"/data/pm2.5/station?code=1001A",
            {"<span class=\"aqi\" style=\"", "<span>时间 " + nowTime + "</span>"}},
       }) {
    const auto reply = test::Get(service.Port(), c.target);
    ASSERT_TRUE(reply && reply->status == 200) << c.target;
    for (const std::string& part : c.parts) {
      EXPECT_NE(reply->body.find(part), std::string::npos) << c.target << ": " << part;
    }
  }
}

// Station data without city files answered 503 on every station route, and removing the last
// file of one kind emptied it while the other kind was loaded.
TEST(StationsAlone, AreServedAndEachKindKeepsItsLastGoodData) {
  TempDir dir;
  test::WriteFile(dir.Path() / "china_sites_20261215.csv", StationHours("80"));
  test::WriteFile(dir.Path() / "stations.csv", kList);
  test::RunningService service(dir.Path(), NeverStale());
  const auto status = [&service](const std::string& target) {
    const auto reply = test::Get(service.Port(), target);
    return reply ? reply->status : 0;
  };
  const std::string beijing = "%E5%8C%97%E4%BA%AC";
  struct Case {
    std::string target;
    int status;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/api/v1/stations", 200},
           {"/api/v1/stations?city=" + beijing, 200},
           {"/api/v1/history?station=1001A", 200},
           {"/api/v1/daily?station=1001A", 200},
           {"/data/pm2.5/station?code=1001A", 200},
           {"/data/pm2.5/map", 200},
           {"/microservice/aqi?city=" + beijing, 503},
           {"/api/v1/history?city=" + beijing, 503},
           {"/data/pm2.5/city?city=" + beijing, 503},
           {"/data/pm2.5/", 503},
       }) {
    EXPECT_EQ(status(c.target), c.status) << c.target;
  }
  // Readiness is the program's query, which stations cannot answer; their own status is
  // nested. The metrics count them as their own kinds: they once said no file was loaded.
  const auto health = test::Get(service.Port(), "/healthz");
  ASSERT_TRUE(health);
  // Readiness follows the city data, and there is none, so the top level reports no_data while the
  // nested stations status is ok.
  EXPECT_EQ(health->status, 503);
  EXPECT_NE(health->body.find(R"("status":"no_data","files":0,"cities":0,)"), std::string::npos)
      << health->body;
  EXPECT_NE(health->body.find(R"("stations":{"status":"ok","files":1,)"), std::string::npos)
      << health->body;
  const auto metrics = test::Get(service.Port(), "/metrics");
  ASSERT_TRUE(metrics);
  for (const char* line : {"\nhazeboard_files_loaded{kind=\"cities\"} 0\n",
                           "\nhazeboard_files_loaded{kind=\"stations\"} 1\n",
                           "\nhazeboard_files_loaded{kind=\"station_list\"} 1\n"}) {
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
  }

  const auto cities = dir.Path() / "china_cities_20261215.csv";
  const std::string aqi = "/microservice/aqi?city=" + beijing;
  // Adding a city file makes the city routes answer. The wait confirms the reload happened.
  dir.ReplaceFile(cities, "date,hour,type,北京\n20261215,14,PM2.5,35\n");
  ASSERT_TRUE(test::WaitUntil([&] { return status(aqi) == 200; }));
  // Removing the file does not unload the cities. After the next station reload at 533, the city
  // AQI route must still answer 200.
  std::filesystem::remove(cities);  // the cities stay as last loaded
  dir.ReplaceFile(dir.Path() / "china_sites_20261216.csv", StationHours("35"));
  EXPECT_TRUE(test::WaitUntil([&] {
    const auto reply = test::Get(service.Port(), "/api/v1/stations?city=" + beijing);
    return reply && reply->body.find(R"("aqi":50,)") != std::string::npos;
  }));
  EXPECT_EQ(status(aqi), 200);

  // The station files go and the list stays, then the list goes too: the stations keep their
  // hours, and then their names, as last loaded.
  const auto cityAqiIs = [&](const std::string& value) {
    return test::WaitUntil([&] {
      const auto reply = test::Get(service.Port(), aqi);
      return reply && reply->body.find(R"("aqi":)" + value + ",") != std::string::npos;
    });
  };
  const auto beijingStations = [&] {
    const auto reply = test::Get(service.Port(), "/api/v1/stations?city=" + beijing);
    return reply ? reply->body : std::string();
  };
  // The city file keeps changing after each removal. Waiting for its new value gives the service
  // time to act on the removals before the stations are checked.
  dir.ReplaceFile(cities, "date,hour,type,北京\n20261215,14,PM2.5,35\n");
  for (const char* name : {"china_sites_20261215.csv", "china_sites_20261216.csv"}) {
    std::filesystem::remove(dir.Path() / name);
  }
  dir.ReplaceFile(cities, "date,hour,type,北京\n20261215,14,PM2.5,80\n");
  // PM2.5 80 gives the city AQI 107. The stations keep AQI 50 from the removed 20261216 file.
  EXPECT_TRUE(cityAqiIs("107"));
  EXPECT_NE(beijingStations().find(R"("aqi":50,)"), std::string::npos) << beijingStations();
  std::filesystem::remove(dir.Path() / "stations.csv");
  dir.ReplaceFile(cities, "date,hour,type,北京\n20261215,14,PM2.5,35\n");
  // With the list file gone too, 1001A still has its name and its page from the last loaded list.
  EXPECT_TRUE(cityAqiIs("50"));
  const std::string listed = beijingStations();
  EXPECT_NE(listed.find(R"("aqi":50,)"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("name":"万寿西宫")"), std::string::npos) << listed;
  EXPECT_EQ(status("/data/pm2.5/station?code=1001A"), 200);
}

// The shipped sample files, each copied into `dir`.
void CopySample(const TempDir& dir, const std::vector<std::string>& names) {
  // The shipped samples sit beside HAZEBOARD_SAMPLE_READINGS. copy_file throws if a file of that
  // name already exists in `dir`.
  const std::filesystem::path shipped =
      std::filesystem::path(HAZEBOARD_SAMPLE_READINGS).parent_path();
  for (const std::string& name : names)
    std::filesystem::copy_file(shipped / name, dir.Path() / name);
}

bool HasBanner(std::string_view page) {
  return page.find("<p class=\"sample\">") != std::string::npos;
}

// The sample label once followed the city data alone: the shipped station files beside a real
// city file were shown as real (no banner on the map, 1001A's page as a real reading), and real
// stations beside the shipped readings carried the banner. Each kind now carries its own flag,
// and a kind's sample files step aside for a real file of that kind.
TEST(SampleData, EachKindIsLabelledOnItsOwnAndARealFileReplacesItsKindsSample) {
  // The shipped station files and station list, copied together as the station kind's sample.
  const std::vector<std::string> sampleStations{
      "china_sites_20261213.csv", "china_sites_20261214.csv", "china_sites_20261215.csv",
      "sample-station-list.csv"};
  const std::string sanya = "%E4%B8%89%E4%BA%9A";  // 三亚, a sample city
  {
    TempDir dir;
    CopySample(dir, sampleStations);
    CopySample(dir, {"sample-readings.csv"});
    // A real city file with only 三亚 replaces the sample cities, so 北京 gets errNum 1 at 611.
    test::WriteFile(dir.Path() / "china_cities_20261216.csv",
                    "date,hour,type,三亚\n20261215,14,PM2.5,35\n");
    ServiceSettings settings;
    settings.staleAfter = std::chrono::seconds{0};
    test::RunningService service(dir.Path(), settings);
    const auto get = [&service](const std::string& target) {
      return test::Get(service.Port(), target).value_or(test::HttpReply{});
    };
    EXPECT_TRUE(HasBanner(get("/data/pm2.5/map").body));
    EXPECT_TRUE(HasBanner(get("/data/pm2.5/station?code=1001A").body));
    EXPECT_FALSE(HasBanner(get("/data/pm2.5/").body));
    const test::HttpReply city = get("/data/pm2.5/city?city=" + sanya);
    // On the 三亚 page only the station section, from the 监测点 heading on, carries the banner,
    // because the stations are still the sample.
    EXPECT_FALSE(HasBanner(city.body.substr(0, city.body.find("<h2>监测点</h2>"))));
    EXPECT_TRUE(HasBanner(city.body.substr(city.body.find("<h2>监测点</h2>"))));
    // The real file alone serves the cities: the sample's are gone, and so is the label.
    EXPECT_EQ(get("/microservice/aqi?city=" + sanya).body,
              R"({"errNum":0,"errMsg":"success","retData":{"city":"三亚",)"
              R"("time":"2026-12-15 14:00:00","aqi":50,"level":"优","core":"—"}})");
    EXPECT_NE(get("/microservice/aqi?city=%E5%8C%97%E4%BA%AC").body.find(R"("errNum":1,)"),
              std::string::npos);
    const std::string health = get("/healthz").body;
    EXPECT_NE(health.find(R"("status":"ok")"), std::string::npos) << health;
    EXPECT_NE(health.find(R"("files":1,"cities":1,)"), std::string::npos) << health;
    // Each station flag sits nested under stations, ahead of the city kind's own top-level flag.
    EXPECT_NE(health.find(R"("sample":true,"list_sample":true},"sample":false,)"),
              std::string::npos)
        << health;
  }
  {
    TempDir dir;
    CopySample(dir, sampleStations);
    CopySample(dir, {"sample-readings.csv"});
    // A real station file and a real list replace the station sample, while the city kind stays
    // the sample.
    test::WriteFile(dir.Path() / "china_sites_20261216.csv", StationHours("80"));
    test::WriteFile(dir.Path() / "stations.csv", kList);
    test::RunningService service(dir.Path());
    const auto get = [&service](const std::string& target) {
      return test::Get(service.Port(), target).value_or(test::HttpReply{});
    };
    const test::HttpReply station = get("/data/pm2.5/station?code=1001A");
    EXPECT_NE(station.body.find("万寿西宫"), std::string::npos);
    EXPECT_FALSE(HasBanner(station.body));
    EXPECT_FALSE(HasBanner(get("/data/pm2.5/map").body));
    EXPECT_TRUE(HasBanner(get("/data/pm2.5/").body));
    // The sample city page's banner says "the values below": its real stations say otherwise.
    const test::HttpReply beijing = get("/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC");
    EXPECT_TRUE(HasBanner(beijing.body));
    EXPECT_NE(beijing.body.substr(beijing.body.find("<h2>监测点</h2>")).find("真实监测结果"),
              std::string::npos);
    // Sample city answers are marked in their text as well.
    EXPECT_NE(get("/microservice/aqi?city=" + sanya).body.find("（样例数据）"), std::string::npos);
    const std::string health = get("/healthz").body;
    EXPECT_NE(health.find(R"("sample":false,"list_sample":false},"sample":true,)"),
              std::string::npos)
        << health;
  }
}

// A position far outside the country was drawn off the map and still counted as drawn.
TEST(StationMap, NamesButDoesNotDrawAPositionOutsideItsFrame) {
  TempDir dir;
  // 1002A lies west of the frame and 1003A south of it. 1004A at 136, 54 is near the edge but
  // inside. 1002A's name also tests escaping in the note.
  test::WriteFile(dir.Path() / "stations.csv",
                  "监测点编码,监测点名称,城市,经度,纬度,对照点\n"
                  "1001A,万寿西宫,北京,116.366,39.8673,N\n"
                  "1002A,<远方>,北京,-74.006,40.7128,N\n"
                  "1003A,南极,北京,116.4,-80,N\n"
                  "1004A,边上,北京,136,54,N\n");
  test::WriteFile(dir.Path() / "cities.csv", "date,hour,type,上海\n20261215,14,PM2.5,35\n");
  test::RunningService service(dir.Path());
  const auto map = test::Get(service.Port(), "/data/pm2.5/map");
  ASSERT_TRUE(map && map->status == 200);
  std::vector<std::string> drawn;
  const std::regex dot("<circle data-code=\"([0-9A-Z]+)\"");
  for (auto it = std::sregex_iterator(map->body.begin(), map->body.end(), dot);
       it != std::sregex_iterator(); ++it) {
    drawn.push_back((*it)[1].str());
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"1001A", "1004A"}));
  // The note counts only the positions left out of the frame: 2 here.
  EXPECT_NE(map->body.find("<p class=\"note\">2 个监测点"), std::string::npos);
  EXPECT_NE(
      map->body.find("2 个监测点的位置在图框之外，未绘出：1002A &lt;远方&gt;、1003A 南极</p>"),
      std::string::npos);
}

// Both pages are made once per data set; their tags must still be their bytes' own, also
// after the data changes under them.
TEST_F(Stations, MadeOncePagesAreTaggedByTheirOwnBytes) {
  const std::vector<std::string> targets{"/data/pm2.5/map", "/data/pm2.5/"};
  std::vector<std::string> before;
  for (const std::string& target : targets) {
    const test::HttpReply reply = Get(target);
    ASSERT_EQ(reply.status, 200) << target;
    // The tag must be the hash of the exact bytes served, although the page is built once per data
    // set and reused.
    EXPECT_EQ(reply.Header("ETag"), StrongEtag(reply.body)) << target;
    EXPECT_TRUE(reply.Header("Last-Modified")) << target;
    const test::HttpReply again = Get(target);
    EXPECT_EQ(again.body, reply.body) << target;
    EXPECT_EQ(again.Header("ETag"), reply.Header("ETag")) << target;
    EXPECT_EQ(Get(target, {"If-None-Match: " + reply.Header("ETag").value_or("")}).status, 304)
        << target;
    before.push_back(reply.body);
  }

  dir_.ReplaceFile(dir_.Path() / "china_sites_20261215.csv", StationHours("35"));
  // Waiting on the map's body shows the rebuilt pages are in use before their tags are checked.
  ASSERT_TRUE(test::WaitUntil([&] { return Get(targets[0]).body != before[0]; }));
  for (const std::string& target : targets) {
    const test::HttpReply reply = Get(target);
    EXPECT_EQ(reply.Header("ETag"), StrongEtag(reply.body)) << target;
  }
  // The old page's tag must no longer revalidate once the data has changed.
  EXPECT_EQ(Get(targets[0], {"If-None-Match: " + StrongEtag(before[0])}).status, 200);
}

TEST(StationsAtScale, MapOfFifteenHundredStationsStaysUnder300KB) {
  TempDir dir;
  std::string list = "监测点编码,监测点名称,城市,经度,纬度,对照点\n";
  std::string columns, aqi, pm25;
  std::string cities = "date,hour,type";
  std::string cityValues = "20261215,14,PM2.5";
  // 375 cities with 4 stations each make 1500 codes, 1001A to 2500A. For example, city 0 and i=1
  // give code 1002A at longitude "75.1037" and latitude "20.5432". The longitudes fall in 75 to
  // 134 and the latitudes in 20 to 49.
  for (int city = 0; city < 375; ++city) {
    const std::string name = "乌鲁木齐" + std::to_string(city);
    cities += "," + name;
    cityValues += ",35";
    for (int i = 0; i < 4; ++i) {
      const std::string code = std::to_string(1001 + city * 4 + i) + "A";
      list += code + ",经济技术开发区" + std::to_string(i) + "," + name + "," +
              std::to_string(75 + city % 60) + "." + std::to_string(1000 + i * 37) + "," +
              std::to_string(20 + city % 30) + ".5432,N\n";
      columns += "," + code;
      // Every station gets AQI 205 and PM2.5 155, so all titles have the same grade.
      aqi += ",205";
      pm25 += ",155";
    }
  }
  test::WriteFile(dir.Path() / "list.csv", list);
  test::WriteFile(dir.Path() / "cities.csv", cities + "\n" + cityValues + "\n");
  test::WriteFile(dir.Path() / "sites.csv", "date,hour,type" + columns + "\n20261215,14,AQI" + aqi +
                                                "\n20261215,14,PM2.5" + pm25 + "\n");
  // Every hour current, and every hour stale: the titles of old hours are longer.
  for (const ServiceSettings& settings : {NeverStale(), ServiceSettings{}}) {
    test::RunningService service(dir.Path(), settings);
    const auto map = test::Get(service.Port(), "/data/pm2.5/map");
    ASSERT_TRUE(map && map->status == 200);
    std::size_t dots = 0;
    // Each match is counted once, and `at` is advanced by one past it so the next search cannot
    // find the same "<circle " again.
    for (std::size_t at = 0; (at = map->body.find("<circle ", at)) != std::string::npos; ++at) {
      ++dots;
    }
    EXPECT_EQ(dots, 1500u);
    EXPECT_LT(map->body.size(), 300u * 1024) << map->body.size();
  }
}

}  // namespace
}  // namespace hazeboard::service
