#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hazeboard::service {
namespace {

using Action = OptionsParse::Action;

OptionsParse Parse(std::vector<std::string_view> args) { return ParseOptions(args, "sample.csv"); }

TEST(Options, DefaultsServeTheSampleOnLoopback) {
  const OptionsParse parse = Parse({});
  ASSERT_EQ(parse.action, Action::Run);
  EXPECT_EQ(parse.options.host, "127.0.0.1");
  EXPECT_EQ(parse.options.port, 8765);
  EXPECT_EQ(parse.options.dataPath, "sample.csv");
  EXPECT_EQ(parse.options.standard, Standard::Hj633_2012);
  EXPECT_EQ(parse.options.latestVersion, "1.0.20150424");
  EXPECT_EQ(parse.options.trustedProxy, std::nullopt);
}

TEST(Options, ReadsEveryFlagInBothSpellings) {
  const OptionsParse parse =
      Parse({"--listen", "0.0.0.0:80", "--data=/srv/readings.csv", "--standard", "2026",
             "--latest-version=1.1.0", "--trusted-proxy", "::FFFF:10.0.0.1"});
  ASSERT_EQ(parse.action, Action::Run) << parse.error;
  EXPECT_EQ(parse.options.host, "0.0.0.0");
  EXPECT_EQ(parse.options.port, 80);
  EXPECT_EQ(parse.options.dataPath, "/srv/readings.csv");
  EXPECT_EQ(parse.options.standard, Standard::Hj633_2026);
  EXPECT_EQ(parse.options.latestVersion, "1.1.0");
  EXPECT_EQ(parse.options.trustedProxy, "10.0.0.1");

  const OptionsParse v6 = Parse({"--listen=[::1]:0"});
  ASSERT_EQ(v6.action, Action::Run) << v6.error;
  EXPECT_EQ(v6.options.host, "::1");
  EXPECT_EQ(v6.options.port, 0);
  EXPECT_EQ(Parse({"--data", "x", "--help"}).action, Action::Help);
}

TEST(Options, RefusesBadValuesWithOneLine) {
  for (const std::vector<std::string_view>& args : std::vector<std::vector<std::string_view>>{
           {"--listen", "8765"},
           {"--listen", "127.0.0.1:"},
           {"--listen", "127.0.0.1:65536"},
           {"--listen", "127.0.0.1:-1"},
           {"--listen", ":8765"},
           {"--listen", "[::1:8765"},
           {"--listen", "[nope]:8765"},
           {"--listen", "a b:8765"},
           {"--standard", "2020"},
           {"--data", ""},
           {"--latest-version="},
           {"--trusted-proxy", "proxy.example"},
           {"--standard"},
           {"--colour", "red"},
           {"extra"},
       }) {
    const OptionsParse parse = Parse(args);
    EXPECT_EQ(parse.action, Action::Fail) << args[0];
    EXPECT_FALSE(parse.error.empty());
    EXPECT_EQ(parse.error.find('\n'), std::string::npos);
  }
}

TEST(Options, FeedIsOffUnlessAnArchiveIsNamed) {
  EXPECT_EQ(Parse({}).options.feed, std::nullopt);
  const OptionsParse parse = Parse({"--feed", "https://archive.example/daily/",
                                    "--feed-station-list=http://a.example/s.csv", "--feed-every",
                                    "15", "--feed-days", "7", "--feed-ca-file", "/etc/ca.pem"});
  ASSERT_EQ(parse.action, Action::Run) << parse.error;
  ASSERT_TRUE(parse.options.feed);
  EXPECT_EQ(parse.options.feed->archive, "https://archive.example/daily");
  EXPECT_EQ(parse.options.feed->stationList, "http://a.example/s.csv");
  EXPECT_EQ(parse.options.feed->every, std::chrono::minutes{15});
  EXPECT_EQ(parse.options.feed->backfillDays, 7);
  EXPECT_EQ(parse.options.feed->caFile, "/etc/ca.pem");
  const OptionsParse defaults = Parse({"--feed=http://127.0.0.1:8080"});
  ASSERT_TRUE(defaults.options.feed);
  EXPECT_EQ(defaults.options.feed->every, std::chrono::minutes{10});
  EXPECT_EQ(defaults.options.feed->backfillDays, 30);
  EXPECT_EQ(defaults.options.feed->stationList, std::nullopt);
  // An empty address is no feed, as a unit passes a setting left unset.
  EXPECT_EQ(Parse({"--feed=", "--feed-station-list="}).options.feed, std::nullopt);
  EXPECT_EQ(Parse({"--feed=http://a.example", "--feed-station-list="}).options.feed->stationList,
            std::nullopt);
  // Backfill never reaches past what is kept.
  EXPECT_EQ(Parse({"--feed=http://a.example", "--keep-days", "5"}).options.feed->backfillDays, 5);
}

TEST(Options, RefusesAFeedItCannotUseOrWouldLogWithCredentials) {
  for (const std::vector<std::string_view>& args : std::vector<std::vector<std::string_view>>{
           {"--feed", "https://user:secret@archive.example/"},
           {"--feed", "https://token@archive.example/"},
           {"--feed", "ftp://archive.example/"},
           {"--feed", "file:///srv/archive"},
           {"--feed", "archive.example"},
           {"--feed", "https://"},
           {"--feed", "https://archive.example/?key=1"},
           {"--feed", "https://archive.example/a b"},
           {"--feed=http://a.example", "--feed-station-list", "https://u:p@a.example/list.csv"},
           {"--feed=http://a.example", "--feed-every", "0"},
           {"--feed=http://a.example", "--feed-every", "1441"},
           {"--feed=http://a.example", "--feed-days", "-1"},
           {"--feed-every", "10"},
           {"--feed-station-list", "http://a.example/list.csv"},
       }) {
    const OptionsParse parse = Parse(args);
    EXPECT_EQ(parse.action, Action::Fail) << args[0] << " " << args[1];
    EXPECT_EQ(parse.error.find('\n'), std::string::npos);
    EXPECT_EQ(parse.error.find("secret"), std::string::npos) << parse.error;
  }
}

TEST(Options, KeepDaysIsAWholeNumberOfDaysFromOne) {
  EXPECT_EQ(Parse({}).options.keepDays, std::chrono::days{400});
  EXPECT_EQ(Parse({"--keep-days", "1"}).options.keepDays, std::chrono::days{1});
  EXPECT_EQ(Parse({"--keep-days=36500"}).options.keepDays, std::chrono::days{36'500});
  for (const std::string_view bad : {"0", "36501", "-1", "7d", "", "1.5"}) {
    const OptionsParse parse = Parse({"--keep-days", bad});
    EXPECT_EQ(parse.action, Action::Fail) << bad;
    EXPECT_NE(parse.error.find("--keep-days"), std::string::npos);
  }
}

TEST(Options, ThreadsAreAWholeNumberFromOneOrOnePerCore) {
  EXPECT_EQ(Parse({}).options.threads, 0u);
  EXPECT_EQ(Parse({"--threads", "1"}).options.threads, 1u);
  EXPECT_EQ(Parse({"--threads=1024"}).options.threads, 1024u);
  for (const std::string_view bad : {"0", "1025", "-1", "4x", "", "2.5"}) {
    const OptionsParse parse = Parse({"--threads", bad});
    EXPECT_EQ(parse.action, Action::Fail) << bad;
    EXPECT_NE(parse.error.find("--threads"), std::string::npos);
  }
}

}  // namespace
}  // namespace hazeboard::service
