#include "query/body_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "text/utf_convert.h"

namespace hazeboard {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::string body;
  std::string_view contentType;
  std::u16string expected;
};

TEST(DecodeBody, PicksTheCharsetAndDecodes) {
  const DecodeCase cases[] = {
      {"header utf-8", "h\xC3\xA9", "text/plain; charset=utf-8", u"h\u00E9"},
      {"quoted header charset", "\xC3\xA9", "text/plain; charset=\"UTF-8\"", u"\u00E9"},
      {"single-quoted header charset", "\xC3\xA9", "text/plain; charset='utf-8'", u"\u00E9"},
      {"gbk labelled gb2312", "\x81\x40\xB0\xA1", "text/plain; charset=gb2312", u"\u4E02\u554A"},
      {"gbk labelled x-gbk", "\x81\x40", "text/html; charset=x-gbk", u"\u4E02"},
      {"gb18030 four-byte", "\x81\x30\x81\x30\x90\x30\x81\x30", "text/plain; charset=GB18030",
       u"\u0080\U00010000"},
      {"json defaults to utf-8", "\"\xC3\xA9\"", "application/json", u"\"\u00E9\""},
      {"+json defaults to utf-8", "\xE2\x82\xAC", "application/problem+json", u"\u20AC"},
      {"json charset parameter wins", "\xE9", "application/json; charset=iso-8859-2", u"\u00E9"},
      {"text defaults to latin-1", "\xE9\x80\xFF", "text/plain", u"\u00E9\u0080\u00FF"},
      {"html without meta uses the header", "\xC3\xA9", "text/html; charset=utf-8", u"\u00E9"},
      {"html without anything is latin-1", "\xC3\xA9", "text/html", u"\u00C3\u00A9"},
      {"text/xml defaults to us-ascii", "a\xE9\x7F", "text/xml", u"a\uFFFD\u007F"},
      {"text +xml defaults to us-ascii", "\xC3\xA9", "text/vnd.test+xml", u"\uFFFD\uFFFD"},
      {"text/xml header charset", "\xC3\xA9", "text/xml; charset=utf-8", u"\u00E9"},
      {"xml bom beats header", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "application/xml; charset=iso-8859-1",
       u"\uFEFF<a>\u00E9</a>"},
      {"xml declaration beats header", "<?xml version=\"1.0\" encoding='ISO-8859-2'?>\xB1",
       "application/xml; charset=utf-8", u"<?xml version=\"1.0\" encoding='ISO-8859-2'?>\u0105"},
      {"xml without either is utf-8", "<svg>\xC3\xA9</svg>", "image/svg+xml; charset=iso-8859-1",
       u"<svg>\u00E9</svg>"},
      {"xml-model is not a declaration", "<?xml-model encoding=\"iso-8859-2\"?>\xC3\xA9",
       "application/xml", u"<?xml-model encoding=\"iso-8859-2\"?>\u00E9"},
      {"utf-16le bom under xml", "\xFF\xFE<\0a\0"s, "application/xml", u"\uFEFF<a"},
      {"utf-16be bom under xml dtd", "\xFE\xFF\0<"s, "application/xml-dtd", u"\uFEFF<"},
      {"header utf-16 keeps its bom",
       "\xFF\xFE"
       "a\0"s,
       "text/plain; charset=utf-16", u"\uFEFFa"},
      {"html meta beats header", "<meta charset=\"iso-8859-2\">\xB1", "text/html; charset=utf-8",
       u"<meta charset=\"iso-8859-2\">\u0105"},
      {"xhtml is read as html",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><meta charset=latin2>\xB1",
       "application/xhtml+xml",
       u"<?xml version=\"1.0\" encoding=\"utf-8\"?><meta charset=latin2>\u0105"},
      {"html meta utf-16 reads as utf-8", "<meta charset=utf-16>\xC3\xA9", "text/html",
       u"<meta charset=utf-16>\u00E9"},
      {"unknown charset", "\xC3\xA9", "text/plain; charset=no-such-charset", u"\u00C3\u00A9"},
      {"empty charset", "\xC3\xA9", "text/plain; charset=\"\"", u"\u00C3\u00A9"},
      {"charset with an icu option", "\xC3\xA9", "text/plain; charset=\"utf-8,swaplfnl\"",
       u"\u00C3\u00A9"},
      {"no content type", "\xC3\xA9", "", u"\u00C3\u00A9"},
      {"malformed content type", "\xC3\xA9", "text/plain; charset", u"\u00C3\u00A9"},
      {"binary type without charset", "\xC3\xA9", "application/octet-stream", u"\u00C3\u00A9"},
      {"invalid utf-8", "a\xFF\xC3", "text/plain; charset=utf-8", u"a\uFFFD\uFFFD"},
      {"icu would write U+001A", "a\x80", "text/plain; charset=shift_jis", u"a\uFFFD"},
      {"nul kept", "a\0\xC3\xA9"s, "application/json", u"a\0\u00E9"s},
      {"empty body", "", "text/plain; charset=utf-8", u""},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeBody(c.body, c.contentType), c.expected);
  }
}

// The query's shortcut must give what the UTF-16 route gives, down to each replaced byte.
TEST(DecodeBodyToUtf8, GivesWhatTheUtf16RouteGives) {
  const std::string_view bodies[] = {
      "plain ascii",
      "\xEF\xBB\xBF{\"city\":\"\xE5\x8C\x97\"}",  // mark kept
      "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",        // four-byte forms up to U+10FFFF
      "\xF4\x90\x80\x80",                         // past U+10FFFF
      "\xED\xA0\x80",                             // a surrogate's three-byte form
      "\xC0\xAF \xE0\x80\xAF",                    // overlong forms
      "ends inside \xE5\x8C",
      "a\xFF\xC3",
  };
  const std::string_view types[] = {
      "application/json",
      "application/json; charset=utf-8",
      "text/plain; charset=UTF8",
      "text/plain; charset=unicode-1-1-utf-8",
      "text/plain",
      "text/plain; charset=gbk",
      "text/html",
      "",
      "text/plain; charset=no-such-charset",
  };
  for (const std::string_view type : types) {
    for (const std::string_view body : bodies) {
      SCOPED_TRACE(std::string(type) + " | " + std::string(body));
      EXPECT_EQ(DecodeBodyToUtf8(std::string(body), type), Utf16ToUtf8(DecodeBody(body, type)));
    }
  }
}

TEST(DecodeBody, LargeBodyDecodesWhole) {
  // Odd-length prefix so multi-byte characters straddle every chunk boundary the decoder uses.
  std::string body = "x";
  while (body.size() < (std::size_t{3} << 20)) body += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(DecodeBody(body, "application/json"), Utf8ToUtf16(body));
}

TEST(DecodeBody, AnyByteUnderAnyTypeDecodesWithoutThrowing) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
  for (const std::string_view type :
       {"text/html", "application/xml", "text/xml", "application/json",
        "text/plain; charset=utf-16", "text/plain; charset=utf-32",
        "text/plain; charset=iso-2022-jp", "text/plain; charset=euc-kr"}) {
    SCOPED_TRACE(type);
    std::u16string text;
    EXPECT_NO_THROW(text = DecodeBody(everyByte, type));
    EXPECT_FALSE(text.empty());
    // Only the byte 0x1A itself may give U+001A; bad bytes give U+FFFD.
    EXPECT_LE(std::count(text.begin(), text.end(), u'\x1A'), 1);
  }
}

}  // namespace
}  // namespace hazeboard
