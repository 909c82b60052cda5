// Every route over real HTTP, against a service on a loopback port of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/cache_validators.h"
#include "http_client.h"
#include "raw_connection.h"
#include "readings/file_bounds.h"
#include "running_service.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

using test::RunningService;
using test::TempDir;

// Fixture in the service's own city format. The leading comment line marks the file as sample
// data, which is why replies tag times as sample. 北京 has a lone reading at 13:00 and a full set at
// 14:00, 臭氧城 has only an 8-hour ozone value, and the last line is not a row and is skipped. The
// city named with angle brackets and an ampersand checks escaping in JSON, CSV and HTML.
constexpr std::string_view kReadings =
    "# sample data for the endpoint tests\n"
    "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n"
    "北京,2026-12-15 13:00:00,30,,,,,,\n"
    "北京,2026-12-15 14:00:00,61,97,15,33,1.0,47,27\n"
    "New Town,2026-12-15 14:00:00,80,,,,,,\n"
    "<i>&城,2026-12-15 13:00:00,20,,,,,,\n"
    "臭氧城,2026-12-15 14:00:00,,,,,,,900\n"
    "not a row\n";

// 北京 at 14:00: PM2.5 61 gives 83, above every other sub-index. The file is marked as sample
// data, so the time says so.
constexpr std::string_view kBeijingReply =
    R"({"errNum":0,"errMsg":"success","retData":{"city":"北京",)"
    R"("time":"2026-12-15 14:00:00（样例数据）","aqi":83,"level":"良","core":"PM2.5"}})";

// Every test gets its own temporary directory holding kReadings as readings.csv and a service
// started on that one file; subclasses pass other settings through the constructor.
class Endpoints : public ::testing::Test {
 protected:
  explicit Endpoints(ServiceSettings settings = {}) {
    test::WriteFile(dir_.Path() / "readings.csv", kReadings);
    // This fixture names the file itself, whereas HealthStatus and NoDataYet hand RunningService a
    // directory.
    service_ = std::make_unique<RunningService>(dir_.Path() / "readings.csv", std::move(settings));
  }

  // Sends `target` exactly as written.
  std::optional<test::HttpReply> Get(const std::string& target,
                                     std::vector<std::string> headers = {}) {
    return test::Get(service_->Port(), target, std::move(headers));
  }

  // dir_ is declared before service_, and members are destroyed in reverse order, so the service
  // stops before its directory is removed.
  TempDir dir_;
  std::unique_ptr<RunningService> service_;
};

// name labels the instance in gtest output; target is sent verbatim, so escapes and '+' reach the
// service undecoded.
struct RouteCase {
  const char* name;
  std::string target;
  int status;
  std::string body;

  friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

class AqiRoute : public Endpoints, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AqiRoute, AnswersJsonInTheProgramsShape) {
  const auto reply = Get(GetParam().target);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, GetParam().status);
  // Every aqi reply, success or error, must carry the JSON content type.
  EXPECT_EQ(reply->Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(reply->body, GetParam().body);
}

// Unreadable city input is the only 400 on this route; an unknown city or a city without an index
// is still a 200, with errNum 1 or 3 in the body.
const std::string kBadCity = R"({"errNum":2,"errMsg":"missing or malformed city","retData":{}})";

// Sub-indexes round up: New Town's PM2.5 80 lies in 75–115, mapped to 100–150, giving 100 +
// 5/40·50 = 106.25, so 107; the bracketed city's 20 gives 20/35·50 ≈ 28.6, so 29, too low to name
// a primary pollutant, hence the dash. 臭氧城's 8-hour ozone of 900 is above the top 8-hour
// breakpoint of HJ 633-2012, so it gets no sub-index and the hour no AQI. BadEscape ends
// mid-escape, and InvalidUtf8 decodes to a truncated multi-byte sequence.
INSTANTIATE_TEST_SUITE_P(
    Encodings, AqiRoute,
    ::testing::Values(
        RouteCase{"UpperCaseEscapes", "/microservice/aqi?city=%E5%8C%97%E4%BA%AC", 200,
                  std::string(kBeijingReply)},
        RouteCase{"LowerCaseEscapes", "/microservice/aqi?city=%e5%8c%97%e4%ba%ac", 200,
                  std::string(kBeijingReply)},
        RouteCase{
            "PlusIsASpace", "/microservice/aqi?city=New+Town", 200,
            R"({"errNum":0,"errMsg":"success","retData":{"city":"New Town",)"
            R"("time":"2026-12-15 14:00:00（样例数据）","aqi":107,"level":"轻度污染","core":"PM2.5"}})"},
        RouteCase{"CleanAirHasADash", "/microservice/aqi?city=%3Ci%3E%26%E5%9F%8E", 200,
                  R"({"errNum":0,"errMsg":"success","retData":{"city":"<i>&城",)"
                  R"("time":"2026-12-15 13:00:00（样例数据）","aqi":29,"level":"优","core":"—"}})"},
        RouteCase{"UnknownCity", "/microservice/aqi?city=%E4%B8%8A%E6%B5%B7", 200,
                  R"({"errNum":1,"errMsg":"unknown city","retData":{}})"},
        RouteCase{"NoIndexAtTheLatestHour", "/microservice/aqi?city=%E8%87%AD%E6%B0%A7%E5%9F%8E",
                  200, R"({"errNum":3,"errMsg":"no index for the latest hour","retData":{}})"},
        RouteCase{"NoParameter", "/microservice/aqi", 400, kBadCity},
        RouteCase{"EmptyValue", "/microservice/aqi?city=", 400, kBadCity},
        RouteCase{"BadEscape", "/microservice/aqi?city=%E5%8C%9", 400, kBadCity},
        RouteCase{"NotHex", "/microservice/aqi?city=%ZZ", 400, kBadCity},
        RouteCase{"InvalidUtf8", "/microservice/aqi?city=%E5%8C", 400, kBadCity}),
    [](const auto& info) { return std::string(info.param.name); });

// The hours before a city's first reading are listed with nulls, so the times stay hourly.
TEST_F(Endpoints, HistoryListsEveryHourRatedWithTheReadingsColumnNames) {
  const auto reply = Get("/api/v1/history?city=%E5%8C%97%E4%BA%AC&hours=3");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Content-Type"), "application/json; charset=utf-8");
  // The window ends at the newest hour of the data, 14:00, and holds hours=3 entries, so 12:00
  // leads with nulls. PM2.5 61 lies in 35–75, mapped to 50–100: 50 + 26/40·50 = 82.5, rounded up
  // to 83, the highest sub-index, so core is PM2.5. CO 1.0 is printed as 1.
  EXPECT_EQ(
      reply->body,
      R"({"city":"北京","standard":"HJ 633-2012","hours":[)"
      R"({"time":"2026-12-15 12:00:00","aqi":null,"level":null,"core":null,"pm2_5":null,)"
      R"("pm2_5_iaqi":null,"pm10":null,"pm10_iaqi":null,"so2":null,"so2_iaqi":null,"no2":null,)"
      R"("no2_iaqi":null,"co":null,"co_iaqi":null,"o3":null,"o3_iaqi":null,"o3_8h":null,)"
      R"("o3_8h_iaqi":null},)"
      R"({"time":"2026-12-15 13:00:00","aqi":43,"level":"优","core":"—","pm2_5":30,)"
      R"("pm2_5_iaqi":43,"pm10":null,"pm10_iaqi":null,"so2":null,"so2_iaqi":null,"no2":null,)"
      R"("no2_iaqi":null,"co":null,"co_iaqi":null,"o3":null,"o3_iaqi":null,"o3_8h":null,)"
      R"("o3_8h_iaqi":null},)"
      R"({"time":"2026-12-15 14:00:00","aqi":83,"level":"良","core":"PM2.5","pm2_5":61,)"
      R"("pm2_5_iaqi":83,"pm10":97,"pm10_iaqi":74,"so2":15,"so2_iaqi":5,"no2":33,"no2_iaqi":17,)"
      R"("co":1,"co_iaqi":10,"o3":47,"o3_iaqi":15,"o3_8h":27,"o3_8h_iaqi":14}]})");
}

TEST_F(Endpoints, HistoryAndDailyAnswerCsvWithAHeaderLine) {
  const auto hours = Get("/api/v1/history?city=%3Ci%3E%26%E5%9F%8E&hours=1&format=csv");
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->status, 200);
  EXPECT_EQ(hours->Header("Content-Type"), "text/csv; charset=utf-8");
  // The CSV ends lines with CRLF, heads its columns with the JSON field names plus city, leaves a
  // cell empty where JSON has null, and writes the city name unescaped.
  EXPECT_EQ(hours->body,
            "city,time,aqi,level,core,pm2_5,pm2_5_iaqi,pm10,pm10_iaqi,so2,so2_iaqi,no2,no2_iaqi,"
            "co,co_iaqi,o3,o3_iaqi,o3_8h,o3_8h_iaqi\r\n"
            "<i>&城,2026-12-15 13:00:00,29,优,—,20,29,,,,,,,,,,,,\r\n");
  const auto days = Get("/api/v1/daily?city=New+Town&days=1&format=csv");
  ASSERT_TRUE(days);
  EXPECT_EQ(days->Header("Content-Type"), "text/csv; charset=utf-8");
  // The daily header names its own ozone columns, the day's highest 1-hour and 8-hour values; New
  // Town's single hour yields no daily value, so every cell after the date is empty.
  EXPECT_EQ(days->body,
            "city,date,aqi,level,core,pm2_5,pm2_5_iaqi,pm10,pm10_iaqi,so2,so2_iaqi,no2,no2_iaqi,"
            "co,co_iaqi,o3_1h_max,o3_1h_max_iaqi,o3_8h_max,o3_8h_max_iaqi\r\n"
            "New Town,2026-12-15,,,,,,,,,,,,,,,,,\r\n");
}

// Unlike the aqi route, history and daily refusals are an object with one "error" field, an
// unknown city is 404, and each refusal is no-store.
class HistoryRefusals : public Endpoints, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(HistoryRefusals, SayWhyInJson) {
  const auto reply = Get(GetParam().target);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, GetParam().status);
  EXPECT_EQ(reply->Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(reply->Header("Cache-Control"), "no-store");
  EXPECT_EQ(reply->body, GetParam().body);
}

// hours accepts 1 to 720 and days 1 to 400; the cases try zero, one past the top, a sign, an empty
// value, a number too large for 64 bits and a fraction.
const std::string kBadHours = R"({"error":"hours must be a whole number from 1 to 720"})";
const std::string kBadDays = R"({"error":"days must be a whole number from 1 to 400"})";

INSTANTIATE_TEST_SUITE_P(
    Parameters, HistoryRefusals,
    ::testing::Values(
        RouteCase{"NoCity", "/api/v1/history?hours=3", 400,
                  R"({"error":"missing or malformed city"})"},
        RouteCase{"BrokenCity", "/api/v1/daily?city=%E5%8C", 400,
                  R"({"error":"missing or malformed city"})"},
        RouteCase{"UnknownCity", "/api/v1/history?city=%E4%B8%8A%E6%B5%B7", 404,
                  R"({"error":"unknown city"})"},
        RouteCase{"ZeroHours", "/api/v1/history?city=New+Town&hours=0", 400, kBadHours},
        RouteCase{"TooManyHours", "/api/v1/history?city=New+Town&hours=721", 400, kBadHours},
        RouteCase{"SignedHours", "/api/v1/history?city=New+Town&hours=-1", 400, kBadHours},
        RouteCase{"EmptyHours", "/api/v1/history?city=New+Town&hours=", 400, kBadHours},
        RouteCase{"HugeHours", "/api/v1/history?city=New+Town&hours=99999999999999999999", 400,
                  kBadHours},
        RouteCase{"TooManyDays", "/api/v1/daily?city=New+Town&days=401", 400, kBadDays},
        RouteCase{"FractionalDays", "/api/v1/daily?city=New+Town&days=1.5", 400, kBadDays},
        RouteCase{"OtherFormat", "/api/v1/daily?city=New+Town&format=xml", 400,
                  R"({"error":"format must be json or csv"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Endpoints, HistoryAndDailyTakeTheirLargestCounts) {
  const auto hours = Get("/api/v1/history?city=New+Town&hours=720");
  const auto days = Get("/api/v1/daily?city=New+Town&days=400");
  ASSERT_TRUE(hours && days);
  // With days=400 the first date is 399 days before the data's last day; with hours=720 the first
  // hour is 719 hours before 14:00, which is 15:00 thirty days earlier.
  EXPECT_EQ(hours->status, 200);
  EXPECT_EQ(days->status, 200);
  // The first of 400 days and of 720 hours.
  EXPECT_NE(days->body.find(R"({"date":"2025-11-11",)"), std::string::npos);
  EXPECT_NE(hours->body.find(R"({"time":"2026-11-15 15:00:00",)"), std::string::npos);
}

TEST_F(Endpoints, UpdatePageShowsTheVersionsEscaped) {
  // The qq value is "PM2.5" followed by a version; the page shows the part after that prefix, and
  // the test expects it reported as up to date.
  const auto reply = Get("/?qq=PM2.51.0.20150424");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(reply->body.find("<dd>1.0.20150424</dd>"), std::string::npos);
  EXPECT_NE(reply->body.find("已是最新版本"), std::string::npos);

  // The qq value is written back into the page, so it must arrive HTML-escaped rather than as
  // markup.
  const auto hostile = Get("/?qq=%3Cscript%3E");
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->body.find("<script>"), std::string::npos);
  EXPECT_NE(hostile->body.find("&lt;script&gt;"), std::string::npos);

  // %FF decodes to a byte that is not valid UTF-8, which this route refuses with 400.
  const auto broken = Get("/?qq=%FF");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
}

TEST_F(Endpoints, BackupPageListsEveryCityAsSampleData) {
  const auto reply = Get("/data/pm2.5/?qq=PM2.51.0.20150424");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Content-Type"), "text/html; charset=utf-8");
  const std::string& page = reply->body;
  // The page is marked as sample data, each city carries its name and AQI as attributes, 北京's 83
  // gets the yellow of its level, and the bracketed city is escaped inside the attribute; no raw
  // "<i>&" may appear anywhere.
  EXPECT_NE(page.find("class=\"sample\""), std::string::npos);
  EXPECT_NE(page.find("data-city=\"北京\" data-aqi=\"83\""), std::string::npos);
  EXPECT_NE(page.find("data-city=\"New Town\" data-aqi=\"107\""), std::string::npos);
  EXPECT_NE(page.find("data-city=\"&lt;i&gt;&amp;城\""), std::string::npos);
  EXPECT_EQ(page.find("<i>&"), std::string::npos);
  EXPECT_NE(page.find("background:#FFFF00"), std::string::npos);  // 良
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("id=\"filter\""), std::string::npos);
  EXPECT_NE(page.find("id=\"sort-aqi\""), std::string::npos);
}

TEST_F(Endpoints, CityPagesAreLinkedFromTheRankingByTheirEncodedName) {
  const auto ranking = Get("/data/pm2.5/");
  ASSERT_TRUE(ranking);
  // The link percent-encodes the name with upper-case hex while its text is HTML-escaped; the same
  // address must then open the city page.
  const std::string address = "/data/pm2.5/city?city=%3Ci%3E%26%E5%9F%8E";
  EXPECT_NE(ranking->body.find("<a href=\"" + address + "\">&lt;i&gt;&amp;城</a>"),
            std::string::npos);

  const auto page = Get(address);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<h1>&lt;i&gt;&amp;城 空气质量</h1>"), std::string::npos);
  EXPECT_EQ(page->body.find("<i>&"), std::string::npos);
  // The bracketed city has a single hour, 13:00 with AQI 29, and no daily value for its only day.
  EXPECT_NE(page->body.find("<title>12-15 13:00 AQI 29 优</title>"), std::string::npos);
  EXPECT_NE(page->body.find("<title>2026-12-15 无日均值</title>"), std::string::npos);

  // A city absent from the data is 404, a missing or undecodable city is 400, and both are
  // no-store.
  for (const auto& [target, status] :
       {std::pair{"/data/pm2.5/city?city=%E4%B8%8A%E6%B5%B7", 404},
        std::pair{"/data/pm2.5/city", 400}, std::pair{"/data/pm2.5/city?city=%FF", 400}}) {
    const auto refused = Get(target);
    ASSERT_TRUE(refused) << target;
    EXPECT_EQ(refused->status, status) << target;
    EXPECT_EQ(refused->Header("Cache-Control"), "no-store") << target;
  }
}

TEST_F(Endpoints, AddressLookupAnswersThePeerAndIgnoresUntrustedForwarding) {
  // With default settings no proxy is trusted, so the forwarded header is ignored and the reply is
  // the peer address of the test's own loopback connection.
  const auto reply = Get("/Data/IP/ip.asp?t=20261215140000", {"X-Forwarded-For: 203.0.113.9"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply->body, "127.0.0.1");
}

class TrustingEndpoints : public Endpoints {
 protected:
  // The third setting names the loopback address as a trusted proxy, so the test's own connection
  // has its X-Forwarded-For believed.
  TrustingEndpoints() : Endpoints({Standard::Hj633_2012, "1.0.20150424", "127.0.0.1"}) {}
};

TEST_F(TrustingEndpoints, AddressLookupBelievesTheTrustedProxy) {
  const auto reply = Get("/Data/IP/ip.asp?t=20261215140000", {"X-Forwarded-For: 203.0.113.9"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "203.0.113.9");
}

TEST_F(Endpoints, HealthCountsTheData) {
  const auto reply = Get("/healthz");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // kReadings has six data lines: five parse into rows across four cities and five city hours, and
  // the last is skipped. data_time is the newest hour, oldest_time the earliest, and the stations
  // block stays empty because no station file or list is loaded.
  EXPECT_EQ(reply->body,
            R"({"service":"hazeboard-service","status":"ok","files":1,"cities":4,"rows":5,)"
            R"("skipped_rows":1,)"
            R"("skipped_cells":0,"aqi_disagreements":0,)"
            R"("data_time":"2026-12-15 14:00:00","city_hours":5,)"
            R"("oldest_time":"2026-12-15 13:00:00",)"
            R"("stations":{"status":"no_data","files":0,"stations":0,"with_hours":0,"rows":0,)"
            R"("skipped_rows":0,"skipped_cells":0,"aqi_disagreements":0,"data_time":null,)"
            R"("station_hours":0,)"
            R"("oldest_time":null,"list_files":0,"listed":0,"list_rows":0,"list_skipped_rows":0,)"
            R"("list_skipped_cells":0,"sample":false,"list_sample":false},)"
            R"("sample":true,"standard":"HJ 633-2012",)"
            R"("load_error":null,"feed":null})");
}

TEST_F(Endpoints, RefusesOtherPathsAndMethods) {
  // Paths match exactly: a trailing slash, a missing one or an extra segment is 404.
  for (const char* target : {"/nope", "/microservice/aqi/", "/data/pm2.5", "/healthz/x"}) {
    const auto reply = Get(target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 404) << target;
  }
  const int port = service_->Port();
  // POST and DELETE on known routes get 405 with an Allow header naming the two accepted methods;
  // HEAD answers as GET would, with an empty body.
  const auto post = test::Fetch(
      port, {"/microservice/aqi?city=x", "POST", {"Content-Type: text/plain"}, "city=x", ""});
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->Header("Allow"), "GET, HEAD");
  const auto remove = test::Fetch(port, {"/healthz", "DELETE", {}, "", ""});
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->status, 405);
  const auto head = test::Fetch(port, {"/healthz", "HEAD", {}, "", ""});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

// A proxy's absolute-form target is this service's path; an encoded NUL would cut the decoded
// path short ("/healthz%00junk" was answered as "/healthz").
// Absolute-form targets were taken for any host: a server must answer them only for itself.
TEST_F(Endpoints, TakesAbsoluteFormTargetsForThisServerAndRefusesAnEncodedNul) {
  // The listening address as host:port, for an absolute-form target that names the service
  // directly.
  const std::string listening = "127.0.0.1:" + std::to_string(service_->Port());
  struct Case {
    std::string target;
    std::string host;  // "" for the listening address, as the client library sends it
    int status;
  };
  // An absolute-form authority must name the Host header's host or the listening address,
  // case-insensitively, with port 80 standing for an absent port; a target with no path is the
  // update page, and the IPv4-mapped IPv6 form of loopback counts as the listening address. Any
  // other host, another port or an empty authority is 400, while origin-form ignores Host. An
  // encoded NUL in the path is 400 whether or not a query follows.
  for (const Case& c : std::initializer_list<Case>{
           {"http://aqi.example.com/microservice/aqi?city=%E5%8C%97%E4%BA%AC", "aqi.example.com",
            200},
           {"HTTP://AQI.Example.com:80/healthz", "aqi.example.com", 200},
           {"http://aqi.example.com", "aqi.example.com", 200},  // the update page
           {"http://" + listening + "/healthz", "aqi.example.com", 200},
           {"http://[::ffff:127.0.0.1]:" + std::to_string(service_->Port()) + "/healthz", "", 200},
           {"http://elsewhere.example/healthz", "", 400},
           {"http://aqi.example.com:8080/healthz", "aqi.example.com", 400},
           {"http://127.0.0.1:1/healthz", "", 400},
           {"http:///healthz", "", 400},
           {"/healthz", "elsewhere.example", 200},  // origin-form answers any Host
           {"/healthz%00junk", "", 400},
           {"/microservice/aqi%00?city=%E5%8C%97%E4%BA%AC", "", 400},
       }) {
    std::vector<std::string> headers;
    // An empty host adds no header, leaving the client library's default Host.
    if (!c.host.empty()) headers.push_back("Host: " + c.host);
    const auto reply = Get(c.target, headers);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, c.status) << c.target;
    // A refused target must not be cached.
    if (c.status == 400) {
      EXPECT_EQ(reply->Header("Cache-Control"), "no-store") << c.target;
    }
  }
  // The absolute form must get the same body as the origin form.
  EXPECT_EQ(Get("http://aqi.example.com/microservice/aqi?city=%E5%8C%97%E4%BA%AC",
                {"Host: aqi.example.com"})
                ->body,
            kBeijingReply);
}

// An HTTP/1.1 request without Host, or any request with two, was answered as if it had one.
TEST_F(Endpoints, RefusesAMissingOrRepeatedHost) {
  // Raw bytes are sent so that Host can be left out or repeated, which the usual client never
  // does.
  struct Case {
    std::string head;  // the request's line and fields
    std::string statusLine;
  };
  // Two Host fields are refused even when equal and even under HTTP/1.0; a missing Host passes
  // only for HTTP/1.0. Every status line says HTTP/1.1 whatever the request's version.
  for (const Case& c : std::initializer_list<Case>{
           {"GET /healthz HTTP/1.1\r\n", "HTTP/1.1 400 "},
           {"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: a\r\n", "HTTP/1.1 400 "},
           {"GET /healthz HTTP/1.0\r\nHost: a\r\nHost: b\r\n", "HTTP/1.1 400 "},
           {"GET /healthz HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 200 "},
           {"GET /healthz HTTP/1.0\r\n", "HTTP/1.1 200 "},  // HTTP/1.0 needs none
       }) {
    test::RawConnection connection(service_->Port(), "127.0.0.1");
    // The extra CRLF ends the header block, completing the request.
    ASSERT_TRUE(connection.Send(c.head + "\r\n"));
    const std::string reply = connection.ReadReply(std::chrono::seconds{5});
    EXPECT_TRUE(reply.starts_with(c.statusLine)) << c.head << reply.substr(0, 80);
  }
}

TEST_F(Endpoints, MetricsCountTheRequestsAndTheData) {
  ASSERT_TRUE(Get("/healthz"));
  ASSERT_TRUE(Get("/nope"));
  const auto reply = Get("/metrics");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(reply->Header("Cache-Control"), "no-store");
  // The earlier /healthz and /nope requests are counted by route and code, /nope under "other". A
  // leading newline pins a line's start, so a name cannot match as the tail of a longer metric
  // name. The content type is the Prometheus text format.
  for (const char* line : {
           "hazeboard_requests_total{route=\"healthz\",code=\"200\"} 1\n",
           "hazeboard_requests_total{route=\"other\",code=\"404\"} 1\n",
           "hazeboard_request_duration_seconds_count{route=\"healthz\"} 1\n",
           "hazeboard_request_duration_seconds_bucket{route=\"healthz\",le=\"+Inf\"} 1\n",
           "\nhazeboard_files_loaded{kind=\"cities\"} 1\n",
           "\nhazeboard_files_loaded{kind=\"stations\"} 0\n",
           "\nhazeboard_files_refused{kind=\"cities\"} 0\n",
           "\nhazeboard_files_refused{kind=\"unknown\"} 0\n",
           "\nhazeboard_city_hours 5\n",
           "\nhazeboard_station_hours 0\n",
           "\nhazeboard_loads_total 1\n",
           "\n# TYPE hazeboard_data_age_seconds gauge\n",
       }) {
    EXPECT_NE(reply->body.find(line), std::string::npos) << line << reply->body;
  }
}

// China time's current hour, as a feed that is keeping up writes it.
std::string ChinaHourNow(std::chrono::hours back) {
  // Floors China time's current moment to the hour, steps back, and formats the result with
  // TimeText; cases built on it move with the real clock.
  return TimeText(
      std::chrono::floor<std::chrono::hours>(ChinaTime(std::chrono::system_clock::now())) - back);
}

// Each case writes its files to a fresh directory, starts a service on it, and expects both the
// /healthz status code and the status name in its body.
struct HealthCase {
  const char* name;
  std::vector<std::string> files;  // written as a.csv, b.csv, ...
  std::chrono::seconds staleAfter;
  int status;
  std::string health;

  friend void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.name; }
};

class HealthStatus : public ::testing::TestWithParam<HealthCase> {};

// /healthz once said 200 with no file, or with data days old, so a load balancer kept sending
// traffic; /livez stays 200 while the process answers.
TEST_P(HealthStatus, TellsALoadBalancerWhetherToSendTraffic) {
  TempDir dir;
  char name = 'a';
  for (const std::string& file : GetParam().files) {
    // Files are named a.csv, b.csv and so on in listing order, by a char incremented after each
    // use.
    test::WriteFile(dir.Path() / (std::string(1, name++) + ".csv"), file);
  }
  ServiceSettings settings;
  settings.staleAfter = GetParam().staleAfter;
  // Passing the directory loads every file in it; staleAfter sets how old the newest city hour may
  // be.
  RunningService service(dir.Path(), settings);
  const auto health = test::Get(service.Port(), "/healthz");
  const auto live = test::Get(service.Port(), "/livez");
  ASSERT_TRUE(health && live);
  EXPECT_EQ(health->status, GetParam().status);
  EXPECT_EQ(health->Header("Cache-Control"), "no-store");
  EXPECT_NE(health->body.find(R"("status":")" + GetParam().health + "\""), std::string::npos)
      << health->body;
  EXPECT_EQ(live->status, 200);
  // /livez answers 200 with the same body, so only /healthz's status code carries readiness.
  EXPECT_EQ(live->body, health->body);
}

const std::string kOwnHeader = "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n";

// A daily station file of one station's hour, `back` hours before China time's current one.
std::string StationHourAgo(std::chrono::hours back) {
  const std::string time = ChinaHourNow(back);  // 2026-12-17 15:00:00
  // TimeText's "YYYY-MM-DD HH:MM:SS" is sliced into the compact date and the hour; stoi drops a
  // leading zero, so 09 becomes 9, as in the network's daily files.
  return "date,hour,type,1001A\n" + time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) +
         "," + std::to_string(std::stoi(time.substr(11, 2))) + ",PM2.5,35\n";
}

// A daily city file of one city's hour, as the network writes it.
std::string CityHourFrom(std::string_view city, std::chrono::sys_seconds at) {
  const std::string time = TimeText(at);
  // Same slicing as StationHourAgo, for a named city column and any instant.
  return "date,hour,type," + std::string(city) + "\n" + time.substr(0, 4) + time.substr(5, 2) +
         time.substr(8, 2) + "," + std::to_string(std::stoi(time.substr(11, 2))) + ",PM2.5,35\n";
}

std::chrono::sys_seconds ChinaHour(std::chrono::hours ahead) {
  // Unlike ChinaHourNow, steps by `ahead`, which may be negative, and returns the instant
  // unformatted.
  return std::chrono::floor<std::chrono::hours>(ChinaTime(std::chrono::system_clock::now())) +
         ahead;
}

// Fresh's hour is one to two hours old and Stale's four to five, against a three-hour limit.
// StaleBesideAnHourAhead pairs a city hour 12 hours back with one 20 hours ahead; the ahead hour
// is ignored, so the age is 12 hours. A staleAfter of zero turns the age check off. The city file
// that names one city twice is refused, leaving only station data. OldSampleData expects ok for a
// sample-marked file far older than the limit.
INSTANTIATE_TEST_SUITE_P(
    Data, HealthStatus,
    ::testing::Values(
        HealthCase{"NoFile", {}, std::chrono::hours{3}, 503, "no_data"},
        HealthCase{"EveryFileRefused", {"no header\n"}, std::chrono::hours{3}, 503, "no_data"},
        HealthCase{"Fresh",
                   {kOwnHeader + "北京," + ChinaHourNow(std::chrono::hours{1}) + ",35,,,,,,\n"},
                   std::chrono::hours{3},
                   200,
                   "ok"},
        HealthCase{"Stale",
                   {kOwnHeader + "北京," + ChinaHourNow(std::chrono::hours{4}) + ",35,,,,,,\n"},
                   std::chrono::hours{3},
                   503,
                   "stale"},
        // One row dated most of a day ahead once hid a stale feed.
        HealthCase{"StaleBesideAnHourAhead",
                   {CityHourFrom("北京", ChinaHour(std::chrono::hours{-12})),
                    CityHourFrom("广州", ChinaHour(std::chrono::hours{20}))},
                   std::chrono::hours{3},
                   503,
                   "stale"},
        HealthCase{"StaleButOff",
                   {kOwnHeader + "北京,2026-12-01 14:00:00,35,,,,,,\n"},
                   std::chrono::seconds{0},
                   200,
                   "ok"},
        // Readiness covers the program's query, which only city data answers: fresh stations
        // once said ok beside no city data at all, or beside a city file that was refused.
        HealthCase{"FreshStationsAlone",
                   {StationHourAgo(std::chrono::hours{1})},
                   std::chrono::hours{3},
                   503,
                   "no_data"},
        HealthCase{"FreshStationsBesideARefusedCityFile",
                   {"date,hour,type,北京,北京\n20261215,14,PM2.5,35,35\n",
                    StationHourAgo(std::chrono::hours{1})},
                   std::chrono::hours{3},
                   503,
                   "no_data"},
        HealthCase{"StationListAlone",
                   {"监测点编码,监测点名称,城市,经度,纬度,对照点\n1001A,万寿西宫,北京,116.366,39."
                    "8673,N\n"},
                   std::chrono::hours{3},
                   503,
                   "no_data"},
        HealthCase{"OldSampleData",
                   {"# sample data\n" + kOwnHeader + "北京,2026-12-01 14:00:00,35,,,,,,\n"},
                   std::chrono::hours{3},
                   200,
                   "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the first file the service cannot know any city: a cacheable "unknown city" would be
// kept by clients and caches, so every data route says to come back instead.
TEST(NoDataYet, DataRoutesAnswer503WithRetryAfter) {
  TempDir dir;
  // An empty directory starts the service with no file at all.
  RunningService service(dir.Path());
  for (const char* target :
       {"/microservice/aqi?city=%E5%8C%97%E4%BA%AC", "/data/pm2.5/",
        "/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC", "/api/v1/history?city=%E5%8C%97%E4%BA%AC",
        "/api/v1/daily?city=%E5%8C%97%E4%BA%AC"}) {
    const auto reply = test::Get(service.Port(), target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 503) << target;
    EXPECT_EQ(reply->Header("Retry-After"), "60") << target;
    EXPECT_EQ(reply->Header("Cache-Control"), "no-store") << target;
  }
  const auto update = test::Get(service.Port(), "/?qq=PM2.51.0.20150424");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->status, 200);  // needs no data
}

// validators tells whether the reply must carry both ETag and Last-Modified.
struct CacheCase {
  const char* name;
  std::string target;
  std::string cacheControl;
  bool validators;  // ETag and Last-Modified

  friend void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }
};

class CacheHeaders : public Endpoints, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CacheHeaders, TellACacheWhatItMayKeep) {
  const auto reply = Get(GetParam().target);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Header("Cache-Control"), GetParam().cacheControl);
  const auto etag = reply->Header("ETag");
  const auto lastModified = reply->Header("Last-Modified");
  if (!GetParam().validators) {
    EXPECT_FALSE(etag);
    EXPECT_FALSE(lastModified);
    return;
  }
  ASSERT_TRUE(etag && lastModified);
  // The tag must equal StrongEtag computed over the reply's body.
  EXPECT_EQ(*etag, StrongEtag(reply->body));
  const auto loaded = ParseHttpDate(*lastModified);
  ASSERT_TRUE(loaded) << *lastModified;
  // Last-Modified must fall within the last five minutes and not after now, so it follows when the
  // service loaded the file, not the readings' own times.
  EXPECT_LE(*loaded, std::chrono::system_clock::now());
  EXPECT_GT(*loaded, std::chrono::system_clock::now() - std::chrono::minutes{5});
}

// Even the unknown-city reply is cacheable, being a 200; the bad-city 400, the per-client address
// and health are no-store, with no validators.
INSTANTIATE_TEST_SUITE_P(
    Routes, CacheHeaders,
    ::testing::Values(
        CacheCase{"AqiReply", "/microservice/aqi?city=%E5%8C%97%E4%BA%AC", "public, max-age=60",
                  true},
        CacheCase{"UnknownCity", "/microservice/aqi?city=%E4%B8%8A%E6%B5%B7", "public, max-age=60",
                  true},
        CacheCase{"UpdatePage", "/?qq=PM2.51.0.20150424", "public, max-age=60", true},
        CacheCase{"BackupPage", "/data/pm2.5/?qq=PM2.51.0.20150424", "public, max-age=60", true},
        CacheCase{"CityPage", "/data/pm2.5/city?city=New+Town", "public, max-age=60", true},
        CacheCase{"History", "/api/v1/history?city=%E5%8C%97%E4%BA%AC", "public, max-age=60", true},
        CacheCase{"DailyCsv", "/api/v1/daily?city=%E5%8C%97%E4%BA%AC&format=csv",
                  "public, max-age=60", true},
        CacheCase{"BadCity", "/microservice/aqi?city=%ZZ", "no-store", false},
        CacheCase{"AddressIsPerClient", "/Data/IP/ip.asp?t=20261215140000", "no-store", false},
        CacheCase{"Health", "/healthz", "no-store", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The replies without validators (health, metrics, the address) have no tag an If-Match could
// name, so only "*" meets one.
TEST_F(Endpoints, RepliesWithoutValidatorsMeetOnlyAnyTag) {
  // Each target is asked twice: once with a tag that cannot match, expecting 412, and once with *,
  // which any current reply meets.
  for (const char* target : {"/healthz", "/metrics", "/Data/IP/ip.asp?t=1"}) {
    const auto failed = Get(target, {"If-Match: \"nope\""});
    const auto met = Get(target, {"If-Match: *"});
    ASSERT_TRUE(failed && met) << target;
    EXPECT_EQ(failed->status, 412) << target;
    EXPECT_EQ(met->status, 200) << target;
  }
}

struct ConditionCase {
  const char* name;
  // The request's condition fields, from the first reply's validators.
  std::vector<std::string> (*conditions)(const std::string& etag, const std::string& lastModified);
  int status;

  friend void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }
};

class Conditions : public Endpoints, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, AnswerNotModifiedOnlyForTheCopyTheClientHas) {
  const std::string target = "/microservice/aqi?city=%E5%8C%97%E4%BA%AC";
  const auto first = Get(target);
  ASSERT_TRUE(first);
  // value_or("") turns a missing validator into an empty string handed on to the condition.
  const std::string etag = first->Header("ETag").value_or("");
  const auto again =
      Get(target, GetParam().conditions(etag, first->Header("Last-Modified").value_or("")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, GetParam().status);
  // A failed precondition yields an uncacheable reply, and none of its other headers are checked.
  if (GetParam().status == 412) {
    EXPECT_EQ(again->Header("Cache-Control"), "no-store");
    return;
  }
  EXPECT_EQ(again->Header("ETag"), etag);
  EXPECT_EQ(again->Header("Cache-Control"), "public, max-age=60");
  // A 304 repeats ETag and Cache-Control but carries no body or content type.
  if (GetParam().status == 304) {
    EXPECT_TRUE(again->body.empty());
    EXPECT_FALSE(again->Header("Content-Type"));
    // Only the 200's length may stand there; a cache could take a 0 for the stored one.
    EXPECT_FALSE(again->Header("Content-Length"));
  } else {
    EXPECT_EQ(again->body, kBeijingReply);
  }
}

// The epoch, earlier than any load time.
constexpr const char* kLongAgo = "Thu, 01 Jan 1970 00:00:00 GMT";
// A date the service's clock has not reached: Last-Modified once ran ahead to such dates.
const std::string kAhead = HttpDate(std::chrono::system_clock::now() + std::chrono::hours{1});

// If-None-Match compares weakly, so a W/ form of the same tag inside a list still matches, and *
// matches any; while it is present If-Modified-Since is ignored. A date ahead of the clock or one
// that cannot be parsed is ignored, giving 200.
INSTANTIATE_TEST_SUITE_P(
    Fields, Conditions,
    ::testing::
        Values(ConditionCase{"SameTag",
                             [](const std::string& tag, const std::string&) {
                               return std::vector<std::string>{"If-None-Match: " + tag};
                             },
                             304},
               ConditionCase{"TagInAList",
                             [](const std::string& tag, const std::string&) {
                               return std::vector<std::string>{"If-None-Match: \"old\", W/" + tag};
                             },
                             304},
               ConditionCase{"AnyTag",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-None-Match: *"};
                             },
                             304},
               ConditionCase{"OtherTag",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-None-Match: \"old\""};
                             },
                             200},
               ConditionCase{"SameDate",
                             [](const std::string&, const std::string& date) {
                               return std::vector<std::string>{"If-Modified-Since: " + date};
                             },
                             304},
               ConditionCase{"EarlierDate",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{std::string("If-Modified-Since: ") +
                                                               kLongAgo};
                             },
                             200},
               ConditionCase{"UnreadableDate",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-Modified-Since: yesterday"};
                             },
                             200},
               ConditionCase{"TagDecidesOverDate",
                             [](const std::string&, const std::string& date) {
                               return std::vector<std::string>{"If-None-Match: \"old\"",
                                                               "If-Modified-Since: " + date};
                             },
                             200},
               // No date ahead of the clock validates: the service never gave one.
               ConditionCase{"DateAheadOfTheClock",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-Modified-Since: " + kAhead};
                             },
                             200},
               // If-Match and If-Unmodified-Since were ignored; a GET whose
               // precondition fails is answered 412 (RFC 9110, 13.2.2).
               ConditionCase{"MatchesTheTag",
                             [](const std::string& tag, const std::string&) {
                               // If-Match compares strongly: the real tag anywhere in the list, or
                               // *, passes, while the same tag marked weak fails with 412.
                               return std::vector<std::string>{"If-Match: \"old\", " + tag};
                             },
                             200},
               ConditionCase{"MatchesAnyTag",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-Match: *"};
                             },
                             200},
               ConditionCase{"MatchesNoTag",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{"If-Match: \"nope\""};
                             },
                             412},
               ConditionCase{"MatchesOnlyAWeakTag",
                             [](const std::string& tag, const std::string&) {
                               return std::vector<std::string>{"If-Match: W/" + tag};
                             },
                             412},
               ConditionCase{"UnmodifiedSinceItsDate",
                             [](const std::string&, const std::string& date) {
                               // If-Unmodified-Since passes at the reply's own Last-Modified and
                               // fails at the epoch.
                               return std::vector<std::string>{"If-Unmodified-Since: " + date};
                             },
                             200},
               ConditionCase{"ModifiedSinceAPastDate",
                             [](const std::string&, const std::string&) {
                               return std::vector<std::string>{
                                   std::string("If-Unmodified-Since: ") + kLongAgo};
                             },
                             412},
               ConditionCase{"MatchDecidesOverUnmodifiedSince",
                             [](const std::string& tag, const std::string&) {
                               // With If-Match present, If-Unmodified-Since is ignored, so the
                               // epoch date does not turn this into 412.
                               return std::vector<std::string>{
                                   "If-Match: " + tag,
                                   std::string("If-Unmodified-Since: ") + kLongAgo};
                             },
                             200},
               ConditionCase{
                   "FailedMatchDecidesOverNoneMatch",
                   [](const std::string& tag, const std::string&) {
                     // If-Match is judged first: its failure gives 412 though If-None-Match alone
                     // would have given 304.
                     return std::vector<std::string>{"If-Match: \"nope\"", "If-None-Match: " + tag};
                   },
                   412}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hazeboard::service
