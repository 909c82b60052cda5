// The query and lookup commands against servers that misbehave. Each row is one behaviour and
// the state it must leave; the expected states follow what libcurl 7.88 makes of each reply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>

#include "publisher/lookup_command.h"
#include "query/query_command.h"
#include "query/report_builder.h"
#include "support/fake_windows.h"
#include "support/heap_in_use.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

using test::HttpReply;
using test::ScriptedReply;
using namespace std::chrono_literals;
using namespace std::string_literals;

// What the reply amounts to, as the report area shows it.
enum class Outcome {
  RequestFails,  // the waiting text stays; the city box keeps its text
  NotAnObject,   // the waiting text stays
  NoReport,      // the area is empty
  Report,        // the five lines
};

const std::u16string kWaitText = u"请稍候...";
const std::u16string kReport =
    u"城市 :北京\r\n空气质量指数 :85\r\n空气等级 :良\r\n首要污染物 :PM10\r\n数据采集时间 "
    u":10:00\r\n";
const std::string kMembers =
    R"("retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"})";
const std::string kJson = "{" + kMembers + "}";
const std::string kEscapedJson =
    R"({"retData":{"city":"\u5317\u4eac","time":"10:00","aqi":85,"level":"\u826f","core":"PM10"}})";
const std::string kJsonType = "Content-Type: application/json; charset=utf-8\r\n";
const std::string kJsonLength = "Content-Length: " + std::to_string(kJson.size()) + "\r\n";

ScriptedReply Raw(std::string bytes) { return {std::move(bytes)}; }

ScriptedReply Ok(const std::string& headers, const std::string& body) {
  return Raw(HttpReply("200 OK", headers, body));
}

std::string Head(const std::string& headers) {
  return "HTTP/1.1 200 OK\r\n" + kJsonType + headers + "\r\n";
}

std::string Chunk(const std::string& bytes, const std::string& extension = "") {
  char size[20];
  std::snprintf(size, sizeof size, "%zx", bytes.size());
  return size + extension + "\r\n" + bytes + "\r\n";
}

std::string Chunked(const std::string& body) {
  return Head("Transfer-Encoding: chunked\r\n") + Chunk(body.substr(0, 10)) +
         Chunk(body.substr(10)) + "0\r\n\r\n";
}

// UTF-16 of kJson; its only non-ASCII characters are 北 京 良.
std::string Utf16(bool littleEndian) {
  const std::u16string text =
      u"{\"retData\":{\"city\":\"北京\",\"time\":\"10:00\",\"aqi\":85,\"level\":\"良\","
      u"\"core\":\"PM10\"}}";
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

struct HostileCase {
  const char* name;
  ScriptedReply (*reply)();  // built when the row runs: some replies are large
  Outcome outcome;

  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

LocalTime FixedClock() { return {2015, 4, 24, 10, 0, 0}; }

ReportOutcome BuilderOutcome(Outcome outcome) {
  switch (outcome) {
    case Outcome::NotAnObject:
      return ReportOutcome::NotAnObject;
    case Outcome::Report:
      return ReportOutcome::Report;
    default:
      return ReportOutcome::NoReport;
  }
}

class HostileServer : public ::testing::TestWithParam<HostileCase> {
 protected:
  // The first request sets up libcurl and ICU for the whole process; that must not count as
  // a row's growth.
  static void SetUpTestSuite() {
    test::LoopbackServer server({Ok(kJsonType, kJson)});
    test::FakeQueryWindow window;
    RunQueryCommand(window, server.Host());
  }
};

TEST_P(HostileServer, LeavesTheStateTheTableGives) {
  const Outcome outcome = GetParam().outcome;
  ScriptedReply reply = GetParam().reply();
  if (test::ResetGoesUnseen(reply)) GTEST_SKIP() << test::kResetUnseen;
  const std::size_t heapBefore = test::HeapInUse();
  {
    test::LoopbackServer server({std::move(reply)});

    test::FakeQueryWindow window;
    RunQueryCommand(window, server.Host());
    EXPECT_EQ(window.area, outcome == Outcome::Report     ? kReport
                           : outcome == Outcome::NoReport ? u""
                                                          : kWaitText);

    // The lookup reads the same reply; its box gets exactly the text the report was built from.
    test::FakeCityBox box;
    RunLookupCommand(box, server.Host(), FixedClock);
    if (outcome == Outcome::RequestFails) {
      EXPECT_EQ(box.changes, 0);
    } else if (box.changes == 0) {
      EXPECT_EQ(outcome, Outcome::NoReport) << "only an empty body leaves the box";
    } else {
      EXPECT_FALSE(box.text.empty());
      const ReportResult fromBox = BuildReport(box.text);
      EXPECT_EQ(fromBox.outcome, BuilderOutcome(outcome));
      if (outcome == Outcome::Report) {
        EXPECT_EQ(fromBox.text + u"\r\n", kReport);
      }
    }
    EXPECT_EQ(server.ConnectionCount(), 2u);
  }
  // Generous slack: this catches a reply kept alive, not a few cached bytes.
  EXPECT_LE(test::HeapInUse(), heapBefore + (std::size_t{1} << 20));
}

constexpr auto kFails = Outcome::RequestFails;
constexpr auto kNotAnObject = Outcome::NotAnObject;
constexpr auto kNoReport = Outcome::NoReport;
constexpr auto kReportShown = Outcome::Report;

INSTANTIATE_TEST_SUITE_P(
    StateTable, HostileServer,
    ::testing::Values(
        // Status lines.
        HostileCase{
            "StatusWithoutReason",
            [] { return Raw("HTTP/1.1 200\r\n" + kJsonType + kJsonLength + "\r\n" + kJson); },
            kReportShown},
        HostileCase{"InformationalStatusesFirst",
                    [] {
                      return Raw(
                          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
                          "Link: </a.css>; rel=preload\r\n\r\n" +
                          HttpReply("200 OK", kJsonType, kJson));
                    },
                    kReportShown},
        HostileCase{"Created", [] { return Raw(HttpReply("201 Created", kJsonType, kJson)); },
                    kReportShown},
        HostileCase{"PartialContent",
                    [] { return Raw(HttpReply("206 Partial Content", kJsonType, kJson)); },
                    kReportShown},
        // curl drops the body of a 204 whatever its Content-Length says.
        HostileCase{"NoContentWithABody",
                    [] { return Raw(HttpReply("204 No Content", kJsonType, kJson)); }, kNoReport},
        HostileCase{"ServerError",
                    [] { return Raw(HttpReply("500 Internal Server Error", kJsonType, kJson)); },
                    kFails},
        // Content-Length.
        HostileCase{"DuplicatedContentLength",
                    [] { return Raw(Head(kJsonLength + kJsonLength) + kJson); }, kReportShown},
        // Not an error to curl 7.88: the last value counts, so only 40 bytes are read.
        HostileCase{"ConflictingContentLength",
                    [] { return Raw(Head(kJsonLength + "Content-Length: 40\r\n") + kJson); },
                    kNoReport},
        // curl 7.88 rejects any value that is not a non-negative number.
        HostileCase{"NegativeContentLength",
                    [] { return Raw(Head("Content-Length: -1\r\n") + kJson); }, kFails},
        HostileCase{"NonNumericContentLength",
                    [] { return Raw(Head("Content-Length: many\r\n") + kJson); }, kFails},
        HostileCase{"ClosedBeforeContentLength",
                    [] { return Raw(Head(kJsonLength) + kJson.substr(0, 40)); }, kNoReport},
        // Chunked bodies.
        HostileCase{"ChunkExtensions",
                    [] {
                      return Raw(Head("Transfer-Encoding: chunked\r\n") +
                                 Chunk(kJson, ";name=value;q=\"x\"") + "0;last\r\n\r\n");
                    },
                    kReportShown},
        HostileCase{"ChunkedWithTrailers",
                    [] {
                      std::string reply = Chunked(kJson);
                      reply.replace(reply.size() - 2, 2, "X-Checksum: 1\r\nX-More: 2\r\n\r\n");
                      return Raw(reply);
                    },
                    kReportShown},
        HostileCase{"ChunkSizeNotHex",
                    [] {
                      return Raw(Head("Transfer-Encoding: chunked\r\n") + "zz\r\n" + kJson +
                                 "\r\n0\r\n\r\n");
                    },
                    kFails},
        HostileCase{"ChunkSizeBeyondTheBody",
                    [] {
                      return Raw(Head("Transfer-Encoding: chunked\r\n") + "ffffffffffffffffff\r\n" +
                                 kJson + "\r\n0\r\n\r\n");
                    },
                    kFails},
        // An orderly close inside a chunk is a short body to curl, as it is without chunks.
        HostileCase{"ChunkedClosedEarly",
                    [] {
                      const std::string reply = Chunked(kJson);
                      return Raw(reply.substr(0, reply.size() - 30));  // inside the last chunk
                    },
                    kNoReport},
        // Header blocks.
        HostileCase{"HeaderLineOver100KB",
                    [] { return Ok("X-Padding: " + std::string(150 * 1024, 'a') + "\r\n", kJson); },
                    kFails},
        // curl 7.88 limits each header line, not the block.
        HostileCase{"HeaderBlockOver100KB",
                    [] {
                      std::string headers;
                      for (int i = 0; i < 1500; ++i) {
                        headers += "X-Padding-" + std::to_string(i) + ": " + std::string(100, 'a') +
                                   "\r\n";
                      }
                      return Ok(kJsonType + headers, kJson);
                    },
                    kReportShown},
        HostileCase{"NotHttp", [] { return Raw("SSH-2.0-OpenSSH_9.2\r\n"); }, kFails},
        HostileCase{"Http09", [] { return Raw(kJson); }, kFails},
        // Without a Content-Type each byte reads as the code point it is, so UTF-8 text would
        // not survive; JSON escapes do.
        HostileCase{"NoHeaders", [] { return Raw("HTTP/1.1 200 OK\r\n\r\n" + kEscapedJson); },
                    kReportShown},
        // Bodies.
        HostileCase{"JsonNonObject", [] { return Ok(kJsonType, "[" + kJson + "]"); }, kNotAnObject},
        HostileCase{"NulInsideTheBody",
                    [] { return Ok(kJsonType, "{\"errNum\":0,\0"s + kMembers + "}"); }, kNoReport},
        // The builder trims control characters around the text, NUL among them.
        HostileCase{"NulAfterTheBody", [] { return Ok(kJsonType, kJson + std::string(3, '\0')); },
                    kReportShown},
        HostileCase{"InvalidUtf8UnderUtf8Label",
                    [] {
                      return Ok(kJsonType,
                                "{\"errMsg\":\"\xFF\xC0\xAF\xED\xA0\x80\"," + kMembers + "}");
                    },
                    kReportShown},
        HostileCase{"Utf16LittleEndianWithMark",
                    [] {
                      return Ok("Content-Type: application/json; charset=utf-16\r\n",
                                "\xFF\xFE" + Utf16(true));
                    },
                    kReportShown},
        HostileCase{
            "Utf16BigEndianWithoutMark",
            [] { return Ok("Content-Type: application/json; charset=UTF-16\r\n", Utf16(false)); },
            kReportShown},
        // Without a mark, a "utf-16" label means big-endian.
        HostileCase{
            "Utf16LittleEndianWithoutMark",
            [] { return Ok("Content-Type: application/json; charset=utf-16\r\n", Utf16(true)); },
            kNoReport},
        HostileCase{"Body64MB",
                    [] {
                      return Ok(kJsonType, "{\"errMsg\":\"" + std::string(64 << 20, 'x') + "\"," +
                                               kMembers + "}");
                    },
                    kReportShown},
        HostileCase{"JsonNestedAMillionDeep",
                    [] {
                      constexpr std::size_t kDepth = 1'000'000;
                      return Ok(kJsonType, "{" + kMembers +
                                               ",\"deep\":" + std::string(kDepth, '[') +
                                               std::string(kDepth, ']') + "}");
                    },
                    kReportShown},
        HostileCase{"DripsAByteEvery10ms",
                    [] {
                      std::string body = kJson;
                      body.resize(200, ' ');
                      ScriptedReply reply = Raw(Head("Content-Length: 200\r\n"));
                      reply.pieces = test::Drip(body, 10ms);
                      return reply;
                    },
                    kReportShown},
        // Connections.
        HostileCase{"AcceptsAndClosesAtOnce",
                    [] {
                      return ScriptedReply{"", ScriptedReply::Close::Orderly, false};
                    },
                    kFails},
        HostileCase{"ResetBeforeTheHeaders",
                    [] {
                      return ScriptedReply{"", ScriptedReply::Close::Reset};
                    },
                    kFails},
        HostileCase{"ResetInsideTheBody",
                    [] {
                      return ScriptedReply{Head(kJsonLength) + kJson.substr(0, 40),
                                           ScriptedReply::Close::Reset};
                    },
                    kFails}),
    [](const auto& info) { return std::string(info.param.name); });

// The stall limit cut from a minute to a few seconds, so these rows run in seconds. libcurl
// samples the speed about once a second, so a one-second limit could cut off a steady trickle.
constexpr HttpLimits kShortLimits{std::chrono::seconds(30), std::chrono::seconds(3)};

struct PaceCase {
  const char* name;
  ScriptedReply reply;
  Outcome outcome;

  friend void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }
};

class ServerPace : public ::testing::TestWithParam<PaceCase> {};

// A stalled server ends the query well before it would answer; a slow one that keeps sending
// is read to the end, however long it takes in all.
TEST_P(ServerPace, StallsFailAndSlowRepliesArrive) {
  test::LoopbackServer server({GetParam().reply});
  test::FakeQueryWindow window;
  const auto start = std::chrono::steady_clock::now();
  RunQueryCommand(window, server.Host(), kShortLimits);
  EXPECT_EQ(window.area, GetParam().outcome == Outcome::Report ? kReport : kWaitText);
  if (GetParam().outcome == Outcome::RequestFails) {
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
}

// The whole reply, but only after a pause far beyond the limit.
ScriptedReply AnswersAfter(std::string head) {
  ScriptedReply reply = Raw(std::move(head));
  reply.pieces = {{30s, kJson}};
  return reply;
}

// Three bytes every 200 ms after the head: about twice the stall limit in all, so a limit on
// the whole transfer would cut it off. libcurl counts only body bytes towards the limit, so the
// head comes at once.
ScriptedReply Trickles(std::string head, const std::string& bytes) {
  ScriptedReply reply = Raw(std::move(head));
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    reply.pieces.push_back({200ms, bytes.substr(at, 3)});
  }
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ServerPace,
    ::testing::Values(PaceCase{"AcceptsAndSendsNothing", AnswersAfter(""), kFails},
                      PaceCase{"StopsAfterTheHead", AnswersAfter(Head(kJsonLength)), kFails},
                      PaceCase{"TricklesTheBody", Trickles(Head(kJsonLength), kJson),
                               kReportShown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoServer, LeavesBothCommandsAsTheyWere) {
  const std::string host = test::ClosedPortHost();
  test::FakeQueryWindow window;
  RunQueryCommand(window, host);
  EXPECT_EQ(window.area, kWaitText);
  test::FakeCityBox box;
  RunLookupCommand(box, host, FixedClock);
  EXPECT_EQ(box.changes, 0);
}

}  // namespace
}  // namespace hazeboard
