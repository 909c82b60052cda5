#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "publisher/local_time.h"
#include "publisher/lookup_command.h"
#include "publisher/publisher_links.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

using test::HttpReply;
using test::LoopbackServer;
using test::ScriptedReply;

TEST(PublisherLinks, CarryCodeAndVersionUnchanged) {
  EXPECT_EQ(UpdatePageAddress("pub.example", u"PM2.5", u"1.0.20150424"),
            u"http://pub.example/?qq=PM2.51.0.20150424");
  EXPECT_EQ(BackupQueryPageAddress("pub.example:81", u"PM2.5", u"1.0.20150424"),
            u"http://pub.example:81/data/pm2.5/?qq=PM2.51.0.20150424");
  EXPECT_EQ(UpdatePageAddress("h", u"PM2.5", u"2.0 beta+1"), u"http://h/?qq=PM2.52.0 beta+1");
}

TEST(TimeStamp, IsFourteenZeroPaddedDigits) {
  EXPECT_EQ(TimeStamp({2026, 1, 2, 3, 4, 5}), "20260102030405");
  EXPECT_EQ(TimeStamp({1999, 12, 31, 23, 59, 59}), "19991231235959");
  EXPECT_EQ(TimeStamp(CurrentLocalTime()).size(), 14u);
}

using test::FakeCityBox;

// What the box holds when the command leaves it alone.
const std::u16string kUntouched = FakeCityBox().text;

const LocalTime kClick{2026, 12, 15, 14, 30, 5};

LocalTime FixedClock() { return kClick; }

struct LookupCase {
  const char* name;
  std::string reply;
  ScriptedReply::Close close;
  std::u16string expectedBox;

  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class LookupCommandOutcome : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupCommandOutcome, FillsTheCityBoxOnlyWithAnAnswer) {
  LoopbackServer server({{GetParam().reply, GetParam().close}});
  FakeCityBox box;
  RunLookupCommand(box, server.Host(), FixedClock);
  EXPECT_EQ(box.text, GetParam().expectedBox);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

constexpr auto kOrderly = ScriptedReply::Close::Orderly;

INSTANTIATE_TEST_SUITE_P(
    Replies, LookupCommandOutcome,
    ::testing::Values(LookupCase{"GbkText",
                                 HttpReply("200 OK", "Content-Type: text/plain; charset=gbk\r\n",
                                           "\xC9\xCF\xBA\xA3 "),
                                 kOrderly, u"上海 "},
                      LookupCase{"ErrorPageWithStatus200",
                                 HttpReply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                           "<h1>Server busy</h1>"),
                                 kOrderly, u"<h1>Server busy</h1>"},
                      LookupCase{"NotFound", HttpReply("404 Not Found", "", "gone"), kOrderly,
                                 kUntouched},
                      LookupCase{"Redirect", HttpReply("302 Found", "Location: /x\r\n", "moved"),
                                 kOrderly, kUntouched},
                      LookupCase{"EmptyBody", HttpReply("200 OK", "", ""), kOrderly, kUntouched},
                      LookupCase{"Reset", "", ScriptedReply::Close::Reset, kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LookupCommand, AsksTheLookupPageWithItsOwnAgentAndTheClickTime) {
  LoopbackServer server({{HttpReply("200 OK", "", "10.0.0.1")}});
  FakeCityBox box;
  RunLookupCommand(box, server.Host(), FixedClock);
  RunLookupCommand(box, server.Host(), FixedClock);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(
      requests[0],
      "GET /Data/IP/ip.asp?t=20261215143005 HTTP/1.1\r\n"
      "Host: " +
          server.Host() +
          "\r\n"
          "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0)\r\n"
          "Connection: keep-alive\r\n"
          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
          "Accept-Encoding: identity\r\n"
          "\r\n");
  // Two clicks within one second send the same address.
  EXPECT_EQ(requests[1], requests[0]);
  EXPECT_EQ(box.text, u"10.0.0.1");
}

TEST(LookupCommand, RefusedConnectionLeavesTheBox) {
  FakeCityBox box;
  RunLookupCommand(box, test::ClosedPortHost(), FixedClock);
  EXPECT_EQ(box.text, kUntouched);
}

}  // namespace
}  // namespace hazeboard
