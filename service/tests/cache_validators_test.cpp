#include "http/cache_validators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace hazeboard::service {
namespace {

using std::chrono::sys_days;

TEST(HttpDate, WritesAndReadsTheFixedForm) {
  const auto time = sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{6} +
                    std::chrono::minutes{7} + std::chrono::seconds{8};
  EXPECT_EQ(HttpDate(time), "Tue, 15 Dec 2026 06:07:08 GMT");
  EXPECT_EQ(ParseHttpDate("Tue, 15 Dec 2026 06:07:08 GMT"), time);
  EXPECT_EQ(HttpDate(time + std::chrono::milliseconds{999}), "Tue, 15 Dec 2026 06:07:08 GMT");
}

TEST(HttpDate, IgnoresWhatIsNotTheFixedForm) {
  for (const char* text : {"", "Tue, 15 Dec 2026 06:07:08 UTC", "Tuesday, 15-Dec-26 06:07:08 GMT",
                           "Tue Dec 15 06:07:08 2026", "Tue, 31 Nov 2026 06:07:08 GMT",
                           "Tue, 15 Dex 2026 06:07:08 GMT", "Tue, 15 Dec 2026 24:07:08 GMT",
                           "Tue, 15 Dec 2026 06:07:0x GMT"}) {
    EXPECT_FALSE(ParseHttpDate(text)) << text;
  }
}

TEST(StrongEtag, IsAQuotedDigestOfTheBytes) {
  const std::string tag = StrongEtag("{\"errNum\":0}");
  EXPECT_EQ(tag.size(), 34u);
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef", 1), 33u);
  EXPECT_EQ(StrongEtag("{\"errNum\":0}"), tag);
  EXPECT_NE(StrongEtag("{\"errNum\":1}"), tag);
}

TEST(EtagList, MatchesAsAGetConditionDoes) {
  const std::string tag = "\"abc\"";
  EXPECT_TRUE(EtagListMatches("\"abc\"", tag));
  EXPECT_TRUE(EtagListMatches(" * ", tag));
  EXPECT_TRUE(EtagListMatches("\"x\", W/\"abc\"", tag));
  EXPECT_TRUE(EtagListMatches("\"x\",\"abc\"", tag));
  EXPECT_FALSE(EtagListMatches("\"abcd\"", tag));
  EXPECT_FALSE(EtagListMatches("abc", tag));
  EXPECT_FALSE(EtagListMatches("", tag));
}

}  // namespace
}  // namespace hazeboard::service
