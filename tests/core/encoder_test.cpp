#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Unit_Quorbit_StringSearch.h"

namespace hazeboard {
namespace {

struct EncodeCase {
  std::u16string input;
  std::string expected;
};

class EncodeQueryValueTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeQueryValueTest, EncodesAsFormValue) {
  EXPECT_EQ(EncodeQueryValue(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeQueryValueTest,
    ::testing::Values(EncodeCase{u"北京", "%E5%8C%97%E4%BA%AC"},
                      EncodeCase{u"乌鲁木齐", "%E4%B9%8C%E9%B2%81%E6%9C%A8%E9%BD%90"},
                      EncodeCase{u"a b&c~", "a+b%26c%7E"}, EncodeCase{u"it's (ok)!", "it's+(ok)!"},
                      EncodeCase{u"", ""}, EncodeCase{u"   ", "+++"}, EncodeCase{u" x ", "+x+"},
                      EncodeCase{u"+", "%2B"}, EncodeCase{u"%20", "%2520"},
                      EncodeCase{u"/:&=?#,;\"<>[]{}\\^`|",
                                 "%2F%3A%26%3D%3F%23%2C%3B%22%3C%3E%5B%5D%7B%7D%5C%5E%60%7C"},
                      EncodeCase{std::u16string(u"\0\x1f\x7f", 3), "%00%1F%7F"},
                      EncodeCase{u"\u0080\u00e9", "%C2%80%C3%A9"},
                      // A character outside the BMP is one character: its four UTF-8 bytes.
                      EncodeCase{u"\U0001F600", "%F0%9F%98%80"},
                      // A lone surrogate has no UTF-8 form; it is sent as U+FFFD.
                      EncodeCase{std::u16string(1, char16_t{0xD800}) + u"x", "%EF%BF%BDx"}));

TEST(EncodeQueryValue, CopiesExactlyTheUnreservedAsciiCharacters) {
  const std::string unreserved =
      "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(unreserved.size(), 72u);
  for (char16_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    const std::string encoded = EncodeQueryValue(std::u16string(1, c));
    if (unreserved.find(static_cast<char>(c)) != std::string::npos) {
      EXPECT_EQ(encoded, std::string(1, static_cast<char>(c)));
    } else if (c == u' ') {
      EXPECT_EQ(encoded, "+");
    } else {
      char expected[4];
      std::snprintf(expected, sizeof expected, "%%%02X", static_cast<unsigned>(c));
      EXPECT_EQ(encoded, expected);
    }
  }
}

TEST(QueryRequestAddress, JoinsHostPathAndEncodedCity) {
  EXPECT_EQ(QueryRequestAddress("aqi.example:8080", u"北京"),
            "http://aqi.example:8080/microservice/aqi?city=%E5%8C%97%E4%BA%AC");
  EXPECT_EQ(QueryRequestAddress("aqi.example", u""), "http://aqi.example/microservice/aqi?city=");
}

}  // namespace
}  // namespace hazeboard
