#include "text/utf_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace hazeboard {
namespace {

struct Utf8Case {
  std::string bytes;
  std::u16string expected;
};

class Utf8ToUtf16Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, Decodes) { EXPECT_EQ(Utf8ToUtf16(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Test,
    ::testing::Values(Utf8Case{"", u""}, Utf8Case{"a\xE5\x8C\x97", u"a北"},
                      Utf8Case{"\xF0\x9F\x98\x80", u"\U0001F600"},
                      Utf8Case{std::string("\0z", 2), std::u16string(u"\0z", 2)},
                      // invalid bytes: one U+FFFD per maximal invalid subsequence
                      Utf8Case{"\xFF", u"\uFFFD"}, Utf8Case{"\x80\x80", u"\uFFFD\uFFFD"},
                      Utf8Case{"\xC0\xAF", u"\uFFFD\uFFFD"}, Utf8Case{"\xE5\x8C", u"\uFFFD"},
                      Utf8Case{"\xE5\x8Cx", u"\uFFFDx"},
                      Utf8Case{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      // the three-byte form of a surrogate comes back as that unit
                      Utf8Case{"\xED\xB0\x80", std::u16string(1, char16_t{0xDC00})}));

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"北\U0001F600"), "\xE5\x8C\x97\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xDC00}, u'a', char16_t{0xD800}}),
            "\xEF\xBF\xBD"
            "a"
            "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace hazeboard
