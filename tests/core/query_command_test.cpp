#include "query/query_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

using test::FakeQueryWindow;
using test::HttpReply;
using test::LoopbackServer;
using test::ScriptedReply;

const std::u16string kWaitText = u"请稍候...";
const std::u16string kReport =
    u"城市 :北京\r\n空气质量指数 :85\r\n空气等级 :良\r\n首要污染物 :PM10\r\n数据采集时间 "
    u":10:00\r\n";
const std::string kReply =
    R"({"errNum":0,"retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"}})";
// The same reply in GBK: 北 B1B1, 京 BEA9, 良 C1BC.
const std::string kGbkReply =
    "{\"retData\":{\"city\":\"\xB1\xB1\xBE\xA9\",\"time\":\"10:00\",\"aqi\":85,"
    "\"level\":\"\xC1\xBC\",\"core\":\"PM10\"}}";

struct QueryCase {
  const char* name;
  std::string reply;
  ScriptedReply::Close close;
  std::u16string expectedArea;

  friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class QueryCommandOutcome : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryCommandOutcome, LeavesTheAreaAsTheRunEnded) {
  LoopbackServer server({{GetParam().reply, GetParam().close}});
  FakeQueryWindow window;
  RunQueryCommand(window, server.Host());
  EXPECT_EQ(window.area, GetParam().expectedArea);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

constexpr auto kOrderly = ScriptedReply::Close::Orderly;

INSTANTIATE_TEST_SUITE_P(
    StateTable, QueryCommandOutcome,
    ::testing::Values(
        QueryCase{"Report",
                  HttpReply("200 OK", "Content-Type: application/json; charset=utf-8\r\n", kReply),
                  kOrderly, kReport},
        QueryCase{"JsonWithoutCharsetIsUtf8",
                  HttpReply("200 OK", "Content-Type: application/json\r\n", kReply), kOrderly,
                  kReport},
        QueryCase{"GbkLabelledGb2312",
                  HttpReply("200 OK", "Content-Type: text/plain; charset=gb2312\r\n", kGbkReply),
                  kOrderly, kReport},
        QueryCase{"OtherSuccessStatus",
                  HttpReply("203 Non-Authoritative", "Content-Type: application/json\r\n", kReply),
                  kOrderly, kReport},
        QueryCase{
            "TruncatedButComplete",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 999\r\n\r\n" +
                kReply,
            kOrderly, kReport},
        QueryCase{"TruncatedJson",
                  "HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n" + kReply.substr(0, 20), kOrderly,
                  u""},
        QueryCase{"Redirect", HttpReply("302 Found", "Location: /elsewhere\r\n", kReply), kOrderly,
                  kWaitText},
        QueryCase{"NotFound", HttpReply("404 Not Found", "", kReply), kOrderly, kWaitText},
        QueryCase{"JsonArray", HttpReply("200 OK", "", "[]"), kOrderly, kWaitText},
        QueryCase{"EmptyBody", HttpReply("200 OK", "", ""), kOrderly, u""},
        QueryCase{
            "HtmlPage",
            HttpReply("200 OK", "Content-Type: text/html\r\n", "<html><body>busy</body></html>"),
            kOrderly, u""},
        QueryCase{"ObjectWithoutData", HttpReply("200 OK", "", R"({"errNum":-1,"retData":{}})"),
                  kOrderly, u""},
        QueryCase{"ResetBeforeReply", "", ScriptedReply::Close::Reset, kWaitText},
        QueryCase{"NotHttp", "hello\r\n", kOrderly, kWaitText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryCommand, EmptyCityWarnsAndSendsNothing) {
  LoopbackServer server({{HttpReply("200 OK", "", kReply)}});
  FakeQueryWindow window;
  window.city.clear();
  window.area = kReport;
  RunQueryCommand(window, server.Host());
  EXPECT_EQ(window.messages, std::vector<std::u16string>{u"请选择要查询的身份城市."});
  EXPECT_EQ(window.area, kReport);
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(QueryCommand, SendsTheCityAsTypedWithTheQueryAgent) {
  LoopbackServer server({{HttpReply("200 OK", "", "")}});
  FakeQueryWindow window;
  window.city = u" 北 ";
  RunQueryCommand(window, server.Host());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /microservice/aqi?city=+%E5%8C%97+ HTTP/1.1\r\n"
            "Host: " +
                server.Host() +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 11.0; Windows NT 6.1; WOW64;)\r\n"
                "Connection: keep-alive\r\n"
                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                "Accept-Encoding: identity\r\n"
                "\r\n");
}

TEST(QueryCommand, RefusedConnectionLeavesTheWaitingText) {
  FakeQueryWindow window;
  RunQueryCommand(window, test::ClosedPortHost());
  EXPECT_EQ(window.area, kWaitText);
}

TEST(QueryCommand, ShowsTheWaitingTextBeforeTheRequest) {
  LoopbackServer server({{HttpReply("200 OK", "", kReply)}});
  FakeQueryWindow window;
  std::u16string seen;
  window.onPendingMessages = [&] { seen = window.area; };
  RunQueryCommand(window, server.Host());
  EXPECT_EQ(seen, kWaitText);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

// The message pass may change the city box or even run a whole query of its own.
TEST(QueryCommand, ReadsTheCityAgainAfterTheMessagePass) {
  LoopbackServer server({{HttpReply("200 OK", "", "")}});
  FakeQueryWindow window;
  window.onPendingMessages = [&] { window.city.clear(); };
  RunQueryCommand(window, server.Host());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /microservice/aqi?city= HTTP/1.1\r\n"));
  EXPECT_TRUE(window.messages.empty());
}

TEST(QueryCommand, NestedQueryResultStaysWhenTheOuterRequestFails) {
  LoopbackServer server({{HttpReply("200 OK", "Content-Type: application/json\r\n", kReply)},
                         {HttpReply("500 Oops", "", "")}});
  FakeQueryWindow window;
  int depth = 0;
  window.onPendingMessages = [&] {
    if (depth++ == 0) RunQueryCommand(window, server.Host());
  };
  RunQueryCommand(window, server.Host());
  EXPECT_EQ(server.ConnectionCount(), 2u);
  EXPECT_EQ(window.area, kReport);
}

// The window keeps its command from one query to the next. Each query still resolves, connects
// and closes on its own, even when the server would answer a second request on the first
// connection: here it would, after a pause, with a reply that leaves the waiting text.
TEST(QueryCommand, KeptCommandConnectsAnewForEachQuery) {
  ScriptedReply keepsConnection{HttpReply("200 OK", "Content-Type: application/json\r\n", kReply)};
  keepsConnection.pieces = {{std::chrono::milliseconds(500), HttpReply("200 OK", "", "[]")}};
  LoopbackServer server({keepsConnection, {HttpReply("200 OK", "", R"({"retData":{}})")}});
  QueryCommand command;
  FakeQueryWindow first;
  command.Run(first, server.Host());
  FakeQueryWindow second;
  second.city = u"上海";
  command.Run(second, server.Host());
  EXPECT_EQ(first.area, kReport);
  EXPECT_EQ(second.area, u"");
  EXPECT_EQ(server.ConnectionCount(), 2u);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_TRUE(server.Requests()[1].starts_with(
      "GET /microservice/aqi?city=%E4%B8%8A%E6%B5%B7 HTTP/1.1\r\nHost: "));
  EXPECT_TRUE(server.Requests()[1].ends_with(
      server.Requests()[0].substr(server.Requests()[0].find("\r\nHost: "))));
}

// A query that fails leaves the kept command able to run the next one.
TEST(QueryCommand, KeptCommandRecoversFromAFailedQuery) {
  LoopbackServer server({{"", ScriptedReply::Close::Reset},
                         {HttpReply("404 Not Found", "", kReply)},
                         {HttpReply("200 OK", "Content-Type: application/json\r\n", kReply)}});
  QueryCommand command;
  for (const std::u16string& expected : {kWaitText, kWaitText, kReport}) {
    FakeQueryWindow window;
    command.Run(window, server.Host());
    EXPECT_EQ(window.area, expected);
  }
  EXPECT_EQ(server.ConnectionCount(), 3u);
}

// A query the message pass runs on the same command ends before the outer one asks.
TEST(QueryCommand, NestedQueryOnTheKeptCommand) {
  LoopbackServer server({{HttpReply("500 Oops", "", "")},
                         {HttpReply("200 OK", "Content-Type: application/json\r\n", kReply)}});
  QueryCommand command;
  FakeQueryWindow window;
  int depth = 0;
  window.onPendingMessages = [&] {
    if (depth++ == 0) command.Run(window, server.Host());
  };
  command.Run(window, server.Host());
  EXPECT_EQ(server.ConnectionCount(), 2u);
  EXPECT_EQ(window.area, kReport);
}

}  // namespace
}  // namespace hazeboard
