// What the service reads from requests and writes into replies and pages.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client_address.h"
#include "pages/json_replies.h"
#include "pages/pages.h"
#include "readings/data_set.h"
#include "text/csv_text.h"
#include "text/form_value.h"
#include "text/html_escape.h"
#include "text/json_text.h"
#include "text/time_text.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

using Status = FormValue::Status;

// Status is Found with the decoded value, Missing when no parameter has exactly that name, and
// Malformed for a broken percent escape, decoded bytes that are not well-formed UTF-8, or a
// control character. Missing and Malformed both leave the value empty.
TEST(FormValue, DecodesTheProgramsEncodingAndRefusesBrokenValues) {
  struct Case {
    std::string_view query;
    Status status;
    std::string value;
  };
  for (const Case& c : {
           Case{"city=%E5%8C%97%E4%BA%AC", Status::Found, "北京"},
           Case{"city=%e5%8c%97%e4%ba%ac", Status::Found, "北京"},  // lower-case hex too
           Case{"city=New+Town", Status::Found, "New Town"},
           Case{"city=a%2Bb%26c%3D", Status::Found, "a+b&c="},
           Case{"city=\xE5\x8C\x97", Status::Found, "北"},  // raw UTF-8 bytes
           Case{"x=1&city=A&city=B", Status::Found, "A"},   // the first one counts
           Case{"c%69ty=A", Status::Found, "A"},            // the name is decoded too
           Case{"city=", Status::Found, ""},
           Case{"city", Status::Found, ""},
           Case{"", Status::Missing, ""},
           Case{"cityx=A&xcity=B", Status::Missing, ""},
           Case{"city=%", Status::Malformed, ""},
           Case{"city=%4", Status::Malformed, ""},
           Case{"city=%G1", Status::Malformed, ""},
           Case{"city=%E5%8C", Status::Malformed, ""},        // cut-off sequence
           Case{"city=%C0%AF", Status::Malformed, ""},        // overlong
           Case{"city=%ED%A0%80", Status::Malformed, ""},     // surrogate
           Case{"city=%F4%90%80%80", Status::Malformed, ""},  // above U+10FFFF
           Case{"city=%00", Status::Malformed, ""},           // control character
           Case{"city=%FF", Status::Malformed, ""},
       }) {
    // Streaming the query names the failing case in the test output.
    const FormValue value = FindFormValue(c.query, "city");
    EXPECT_EQ(value.status, c.status) << c.query;
    EXPECT_EQ(value.value, c.value) << c.query;
  }
}

// EscapeHtml replaces the five markup characters with entities and leaves all other text, UTF-8
// included, unchanged.
TEST(PageText, EscapesMarkupAndJson) {
  EXPECT_EQ(EscapeHtml(R"(<a href="x">'&'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(EscapeHtml("北京 PM2.5"), "北京 PM2.5");
  EXPECT_EQ(JsonString("a\"b\\c\n\x01北"), R"("a\"b\\c\u000a\u0001北")");
  // UnknownCity is errNum 1, and an error reply always carries an empty retData object.
  EXPECT_EQ(AqiErrorReply(AqiError::UnknownCity, "unknown city"),
            R"({"errNum":1,"errMsg":"unknown city","retData":{}})");
}

// A file name in another encoding (bytes that are not UTF-8) once went raw into /healthz's
// JSON, which no client could parse: every byte outside well-formed UTF-8 is now written as
// the text \xHH, in JSON, in HTML and in the log line.
TEST(PageText, WritesBytesThatAreNotUtf8AsVisibleEscapes) {
  struct Case {
    std::string text;
    std::string valid;  // as ValidUtf8 and EscapeHtml give it
  };
  const std::vector<Case> cases{
      {"bad\xff\xfe.csv", R"(bad\xff\xfe.csv)"},
      {"\xb1\xb1\xbe\xa9.csv", R"(\xb1\xb1\xbe\xa9.csv)"},  // 北京 in GBK
      {"北京\xe5\x8c", R"(北京\xe5\x8c)"},                  // a sequence cut short
      {"\xc0\xaf", R"(\xc0\xaf)"},                          // overlong
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},                  // a surrogate
      {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},          // above U+10FFFF
      {"\xf0\x9f\x98\x80 ok", "\xf0\x9f\x98\x80 ok"},       // four bytes, well formed
  };
  // ValidUtf8 and EscapeHtml must agree. The JSON form doubles each backslash of the visible \xHH
  // escape, so `bad\xff` is expected as "bad\\xff".
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
    EXPECT_EQ(EscapeHtml(c.text), c.valid);
    std::string json = "\"";
    for (const char ch : c.valid) json += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_EQ(JsonString(c.text), json + "\"");
    // The JSON text itself must pass IsCleanUtf8Text, whatever bytes went in.
    EXPECT_TRUE(IsCleanUtf8Text(JsonString(c.text))) << c.valid;
  }
}

TEST(ReplyText, QuotesCsvFieldsEncodesLinksAndWritesTimes) {
  // CsvField quotes a field only if it holds a comma, a quote or a line break, and doubles the
  // quotes inside.
  EXPECT_EQ(CsvField("北京"), "北京");
  EXPECT_EQ(CsvField("PM10,PM2.5"), "\"PM10,PM2.5\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  // Round trip: the encoded text may use only unreserved characters and %, and FindFormValue must
  // give the input back.
  for (const std::string_view text : {"北京", "<i>&城", "a+b c=d%", "-._~AZaz09"}) {
    const std::string encoded = EncodeFormComponent(text);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789-._~%"),
              std::string::npos)
        << text;
    EXPECT_EQ(FindFormValue("city=" + encoded, "city").value, text);
  }
  // A space becomes %20 rather than +, and hex digits are upper case.
  EXPECT_EQ(EncodeFormComponent("北 +"), "%E5%8C%97%20%2B");
  // 7 hours past the day's start gives a zero-padded 07:00:00; DateText takes the day part only.
  const auto at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 5} + std::chrono::hours{7};
  EXPECT_EQ(TimeText(at), "2026-12-05 07:00:00");
  EXPECT_EQ(DateText(std::chrono::floor<std::chrono::days>(at)), "2026-12-05");
}

// The peer address is used unless it equals the configured proxy address. Only then does the last
// entry of the last X-Forwarded-For value count, trimmed and in canonical form. An unparsable
// entry or no header falls back to the peer.
TEST(ClientAddress, BelievesForwardedForOnlyFromTheTrustedProxy) {
  struct Case {
    std::string_view peer;
    std::vector<std::string> forwardedFor;
    std::optional<std::string> trusted;
    std::string expected;
  };
  for (const Case& c : {
           // Without a configured proxy, the header is ignored whatever it says.
           Case{"127.0.0.1", {}, std::nullopt, "127.0.0.1"},
           Case{"127.0.0.1", {"203.0.113.9"}, std::nullopt, "127.0.0.1"},
           Case{"10.0.0.2", {"203.0.113.9"}, "10.0.0.1", "10.0.0.2"},
           Case{"10.0.0.1", {"203.0.113.9"}, "10.0.0.1", "203.0.113.9"},
           // The proxy appends the address it saw; what came before is the client's claim.
           Case{"10.0.0.1", {"198.51.100.7, 203.0.113.9"}, "10.0.0.1", "203.0.113.9"},
           Case{"10.0.0.1", {"1.1.1.1", " 2001:DB8::1 "}, "10.0.0.1", "2001:db8::1"},
           Case{"10.0.0.1", {"not an address"}, "10.0.0.1", "10.0.0.1"},
           Case{"10.0.0.1", {}, "10.0.0.1", "10.0.0.1"},
           Case{"::ffff:10.0.0.1", {"203.0.113.9"}, "10.0.0.1", "203.0.113.9"},
       }) {
    EXPECT_EQ(ClientAddress(c.peer, c.forwardedFor, c.trusted), c.expected) << c.peer;
  }
  EXPECT_EQ(CanonicalAddress("::1"), "::1");
  // A three-part dotted form and a host name both give no address.
  EXPECT_EQ(CanonicalAddress("1.2.3"), std::nullopt);
  EXPECT_EQ(CanonicalAddress("localhost"), std::nullopt);
}

// Versions compare part by part as numbers, so 1.9 < 1.10, leading zeros do not count, and missing
// parts act as zero (1.0 equals 1.0.0). An empty part, a non-digit or an empty text gives Unknown.
TEST(UpdatePage, ComparesVersionsNumerically) {
  struct Case {
    std::string_view installed;
    std::string_view latest;
    UpdateVerdict verdict;
  };
  for (const Case& c : {
           Case{"1.0.20150424", "1.0.20150424", UpdateVerdict::UpToDate},
           Case{"1.0.20150424", "1.0.20160101", UpdateVerdict::Available},
           Case{"1.0.20160101", "1.0.20150424", UpdateVerdict::UpToDate},
           Case{"1.9", "1.10", UpdateVerdict::Available},
           Case{"1.0", "1.0.0", UpdateVerdict::UpToDate},
           Case{"01.2", "1.2", UpdateVerdict::UpToDate},
           Case{"1.0", "1.0.1", UpdateVerdict::Available},
           Case{"1..0", "1.0", UpdateVerdict::Unknown},
           Case{"1.0-beta", "1.0", UpdateVerdict::Unknown},
           Case{"", "1.0", UpdateVerdict::Unknown},
       }) {
    EXPECT_EQ(CheckForUpdate(c.installed, c.latest), c.verdict)
        << c.installed << " vs " << c.latest;
  }
}

TEST(UpdatePage, ShowsBothVersionsEscaped) {
  // The installed value carries a leading PM2.5 that is not compared. Here the rest is not a
  // version, so the verdict is the unknown one, and both texts must appear escaped.
  const std::string page = UpdatePage({Status::Found, "PM2.5<b>1.0"}, "2.0\"<i>");
  EXPECT_NE(page.find("&lt;b&gt;1.0"), std::string::npos);
  EXPECT_NE(page.find("2.0&quot;&lt;i&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("无法判断"), std::string::npos);

  const std::string older = UpdatePage({Status::Found, "PM2.51.0.20150424"}, "1.1");
  // With the prefix removed, the installed version is shown on its own.
  EXPECT_NE(older.find("<dd>1.0.20150424</dd>"), std::string::npos);
  EXPECT_NE(older.find("有新版本可用"), std::string::npos);
  EXPECT_NE(UpdatePage({Status::Found, "PM2.51.1"}, "1.1").find("已是最新版本"), std::string::npos);
  // A default FormValue, with no installed version given, is shown with its own text rather than a
  // verdict.
  EXPECT_NE(UpdatePage({}, "1.1").find("未提供"), std::string::npos);
}

TEST(CityTablePage, EscapesCityNamesAndTimesFromTheFile) {
  ReadingsParse parse = ParseReadings(
      "# sample data\n"
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n"
      "\"<script>alert('x')</script>\",2026-12-15 14:00:00,80,,,,,,\n");
  // The sample marker on the first line makes the page carry the sample class.
  const DataSet data(std::move(*parse.file), BreakpointsOf(Standard::Hj633_2012));
  const std::string page = CityTablePage(data, Standard::Hj633_2012);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // The city name from the file is escaped like any other text, single quotes included.
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("class=\"sample\""), std::string::npos);
  EXPECT_NE(page.find("#FF7E00"), std::string::npos);  // 107 is 轻度污染
  EXPECT_NE(page.find("IAQI 107"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  // The one link is the empty inline icon: nothing is fetched from elsewhere.
  const std::size_t link = page.find("<link");
  // The first <link> must be the empty icon one, and the search after it must find none.
  EXPECT_EQ(link, page.find("<link rel=\"icon\" href=\"data:,\">"));
  EXPECT_EQ(page.find("<link", link + 1), std::string::npos);
}

// Cities are sorted by AQI ascending. Ties share a rank and the next rank skips: 丙 and 甲 are both
// 2, so 乙 is 4. A city without an AQI comes last with a dash.
TEST(CityTablePage, RanksCleanestFirstWithTiesSharingARankAndNoIndexLast) {
  ReadingsParse parse = ParseReadings(
      "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n"
      "乙,2026-12-15 14:00:00,80,,,,,,\n"
      "无,2026-12-15 14:00:00,,,,,,,50\n"
      "丙,2026-12-15 13:00:00,35,,,,,,\n"
      "甲,2026-12-15 14:00:00,35,,,,,,\n"
      "丁,2026-12-15 14:00:00,10,,,,,,\n");
  const DataSet data(std::move(*parse.file), BreakpointsOf(Standard::Hj633_2012));
  const std::string page = CityTablePage(data, Standard::Hj633_2012);
  std::vector<std::string> order;
  for (std::size_t at = page.find("<tr data-city=\""); at != std::string::npos;
       at = page.find("<tr data-city=\"", at + 1)) {
    // 15 is the length of `<tr data-city="`; the name runs to the next quote.
    const std::size_t start = at + 15;
    // 13 is the length of `class="rank">`; the rank runs to the next tag.
    const std::size_t rank = page.find("class=\"rank\">", start) + 13;
    order.push_back(page.substr(start, page.find('"', start) - start) + " " +
                    page.substr(rank, page.find('<', rank) - rank));
  }
  // 丙 and 甲 tie at 50 (code-point order between them); 无 has only the 8-hour mean.
  EXPECT_EQ(order, (std::vector<std::string>{"丁 1", "丙 2", "甲 2", "乙 4", "无 —"}));
  // The title shows the data time's hour and 107, the largest AQI in this table.
  EXPECT_NE(page.find("<title>14:00 AQI 107</title>"), std::string::npos);
  // A city's own older hour is shown as it is, not the data set's time.
  EXPECT_NE(page.find("<td class=\"time\">2026-12-15 13:00:00</td>"), std::string::npos);
  // This note appears because 无 has only the 8-hour ozone mean, which the AQI leaves out.
  EXPECT_NE(page.find("不计入 AQI"), std::string::npos);
  EXPECT_EQ(page.find("暂行"), std::string::npos);
  // The provisional-standard text appears only for the Hj633_2026 table.
  EXPECT_NE(CityTablePage(data, Standard::Hj633_2026).find("暂行"), std::string::npos);
}

}  // namespace
}  // namespace hazeboard::service
