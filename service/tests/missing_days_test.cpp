// The backfill's missing days: asked again after a wait that grows to a day, a few a round.
#include "feed/missing_days.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

const auto kStart = std::chrono::system_clock::time_point{} + 1000h;

TEST(MissingDays, AsksAMissedDayAgainAfterAWaitThatDoublesUpToADay) {
  MissingDays missing(10min, 2);
  const Names day{"china_cities_20261101.csv"};
  auto now = kStart;
  missing.Missed(day[0], now);
  for (const auto wait :
       {10min, 20min, 40min, 80min, 160min, 320min, 640min, 1280min, 1440min, 1440min}) {
    EXPECT_EQ(missing.ToAsk(day, now + wait - 1s), Names{}) << wait.count();
    now += wait;
    EXPECT_EQ(missing.ToAsk(day, now), day) << wait.count();
    missing.Missed(day[0], now);
  }
}

TEST(MissingDays, AsksAFewMissedDaysARoundAndEveryOtherDay) {
  MissingDays missing(10min, 2);
  Names names;
  for (int day = 1; day <= 30; ++day) {
    names.push_back("china_sites_" + std::to_string(20261100 + day) + ".csv");
  }
  for (const std::string& name : names) missing.Missed(name, kStart);
  names.push_back("china_sites_20261201.csv");  // never asked yet
  const auto now = kStart + 10min;
  const Names first = missing.ToAsk(names, now);
  EXPECT_EQ(first, (Names{names[0], names[1], names[30]}));
  missing.Missed(names[0], now);
  missing.Missed(names[1], now);
  EXPECT_EQ(missing.ToAsk(names, now), (Names{names[2], names[3], names[30]}));
}

// Two missed days that then failed otherwise (a 503, a cut transfer) were asked again every
// round, and the days behind them never.
TEST(MissingDays, ADayThatFailsOtherwiseLeavesItsSlotToTheNext) {
  MissingDays missing(10min, 2);
  const Names names{"china_cities_20261101.csv", "china_sites_20261101.csv",
                    "china_cities_20261102.csv", "china_sites_20261102.csv"};
  for (const std::string& name : names) missing.Missed(name, kStart);
  auto now = kStart + 10min;
  EXPECT_EQ(missing.ToAsk(names, now), (Names{names[0], names[1]}));
  now += 1min;
  EXPECT_EQ(missing.ToAsk(names, now), (Names{names[2], names[3]}));
  missing.Found(names[2]);
  missing.Found(names[3]);
  EXPECT_EQ(missing.ToAsk(names, now + 9min), (Names{names[0], names[1], names[2], names[3]}));
}

TEST(MissingDays, ForgetsADayFoundOrPastTheBackfill) {
  MissingDays missing(10min, 2);
  const Names names{"china_cities_20261101.csv", "china_cities_20261102.csv"};
  missing.Missed(names[0], kStart);
  missing.Missed(names[1], kStart);
  missing.Found(names[0]);
  EXPECT_EQ(missing.ToAsk(names, kStart), Names{names[0]});
  EXPECT_EQ(missing.ToAsk({names[0]}, kStart), Names{names[0]});
  EXPECT_EQ(missing.ToAsk(names, kStart), names);
}

}  // namespace
}  // namespace hazeboard::service
