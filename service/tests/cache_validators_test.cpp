/*
 * Tests the HTTP validators. HttpDate writes and ParseHttpDate reads only the fixed GMT form.
 * StrongEtag quotes a hex digest of a body, and EtagListMatches compares a header's list weakly or
 * strongly. EvaluateConditions weighs the request's date conditions against the data's load time,
 * whether another load shared its second, and the current time.
 */
#include "http/cache_validators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace hazeboard::service {
namespace {

using std::chrono::sys_days;

TEST(HttpDate, WritesAndReadsTheFixedForm) {
  const auto time = sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{6} +
                    std::chrono::minutes{7} + std::chrono::seconds{8};
  EXPECT_EQ(HttpDate(time), "Tue, 15 Dec 2026 06:07:08 GMT");
  EXPECT_EQ(ParseHttpDate("Tue, 15 Dec 2026 06:07:08 GMT"), time);
  // Sub-second parts are dropped, not rounded: 06:07:08.999 still writes second 08.
  EXPECT_EQ(HttpDate(time + std::chrono::milliseconds{999}), "Tue, 15 Dec 2026 06:07:08 GMT");
}

// Refused: a zone other than GMT, the older dash and asctime forms, a day November lacks, a
// misspelt month, hour 24 and a non-digit second.
TEST(HttpDate, IgnoresWhatIsNotTheFixedForm) {
  for (const char* text : {"", "Tue, 15 Dec 2026 06:07:08 UTC", "Tuesday, 15-Dec-26 06:07:08 GMT",
                           "Tue Dec 15 06:07:08 2026", "Tue, 31 Nov 2026 06:07:08 GMT",
                           "Tue, 15 Dex 2026 06:07:08 GMT", "Tue, 15 Dec 2026 24:07:08 GMT",
                           "Tue, 15 Dec 2026 06:07:0x GMT"}) {
    EXPECT_FALSE(ParseHttpDate(text)) << text;
  }
}

// 34 characters are two quotes around 32 lowercase hex digits. find_first_not_of from index 1
// landing on 33 proves every inner character is a digit.
TEST(StrongEtag, IsAQuotedDigestOfTheBytes) {
  const std::string tag = StrongEtag("{\"errNum\":0}");
  EXPECT_EQ(tag.size(), 34u);
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef", 1), 33u);
  EXPECT_EQ(StrongEtag("{\"errNum\":0}"), tag);
  EXPECT_NE(StrongEtag("{\"errNum\":1}"), tag);
}

// Weak comparison ignores W/ and treats * as matching anything. Entries split on commas with or
// without a space. An unquoted tag, a longer tag or an empty header matches nothing.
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

// Strong comparison refuses a weak tag on either side, whether in the list or on the data.
TEST(EtagList, MatchesStronglyAsIfMatchDoes) {
  const std::string tag = "\"abc\"";
  EXPECT_TRUE(EtagListMatches("\"x\", \"abc\"", tag, TagComparison::Strong));
  EXPECT_TRUE(EtagListMatches("*", tag, TagComparison::Strong));
  EXPECT_FALSE(EtagListMatches("W/\"abc\"", tag, TagComparison::Strong));
  EXPECT_FALSE(EtagListMatches("\"abc\"", "W/\"abc\"", TagComparison::Strong));
}

// A date names a second. When two loads fell within the second Last-Modified gives, a date
// naming it cannot tell them apart: it counts as older than the data, both for
// If-Modified-Since (no 304) and If-Unmodified-Since (412).
TEST(Conditions, ADateNamingASharedSecondIsOlderThanTheData) {
  // Loaded at 06:00:00.400, so Last-Modified names 06:00:00 and `same` is that second. With `now`
  // a minute later, `ahead` is a future date.
  const auto loaded = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} +
                      std::chrono::hours{6} + std::chrono::milliseconds{400};
  const auto now = loaded + std::chrono::minutes{1};
  const std::string same = HttpDate(loaded);
  const std::string before = HttpDate(loaded - std::chrono::seconds{1});
  const std::string ahead = HttpDate(now + std::chrono::seconds{1});
  struct Case {
    RequestConditions conditions;
    bool secondShared;
    ConditionVerdict verdict;
  };
  // The third slot is If-Modified-Since and the fourth If-Unmodified-Since. A future, repeated or
  // unparseable date is ignored, so it yields Send.
  const std::vector<Case> cases{
      {{{}, {}, {same}, {}}, false, ConditionVerdict::NotModified},
      {{{}, {}, {same}, {}}, true, ConditionVerdict::Send},
      {{{}, {}, {before}, {}}, false, ConditionVerdict::Send},
      {{{}, {}, {ahead}, {}}, false, ConditionVerdict::Send},
      {{{}, {}, {same, same}, {}}, false, ConditionVerdict::Send},  // sent twice: ignored
      {{{}, {}, {}, {same}}, false, ConditionVerdict::Send},
      {{{}, {}, {}, {same}}, true, ConditionVerdict::PreconditionFailed},
      {{{}, {}, {}, {before}}, false, ConditionVerdict::PreconditionFailed},
      {{{}, {}, {}, {"yesterday"}}, false, ConditionVerdict::Send},
  };
  for (const Case& c : cases) {
    // No tag conditions are given, so only the dates and the shared-second flag decide.
    EXPECT_EQ(EvaluateConditions(c.conditions, {"\"t\"", loaded, c.secondShared}, now), c.verdict)
        << (c.conditions.ifModifiedSince.empty() ? "unmodified " : "modified ")
        << (c.secondShared ? "shared" : "alone");
  }
}

// After the clock is set back, the reply sends the clock's time as Last-Modified, not the load's:
// a client echoing that date is judged against the same time.
TEST(Conditions, ALoadAheadOfTheClockIsJudgedAtTheTimeTheReplySends) {
  // Floored so that HttpDate(now) names exactly the time judged. With the load a minute ahead, the
  // sent date still passes If-Unmodified-Since and still earns 304 from If-Modified-Since.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto loaded = now + std::chrono::minutes{1};
  const std::string sent = HttpDate(now);
  EXPECT_EQ(EvaluateConditions({{}, {}, {}, {sent}}, {"\"t\"", loaded, false}, now),
            ConditionVerdict::Send);
  EXPECT_EQ(EvaluateConditions({{}, {}, {sent}, {}}, {"\"t\"", loaded, false}, now),
            ConditionVerdict::NotModified);
}

}  // namespace
}  // namespace hazeboard::service
