#include "query/report_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/outcome_name.h"
#include "text/utf_convert.h"

namespace hazeboard {
namespace {

using namespace std::string_view_literals;

using test::OutcomeName;

// The report text for the given line values, in display order (city, aqi, level, core, time).
std::u16string Lines(const std::array<std::u16string_view, 5>& values) {
  constexpr std::array<std::u16string_view, 5> kLabels = {u"城市", u"空气质量指数", u"空气等级",
                                                          u"首要污染物", u"数据采集时间"};
  std::u16string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text.append(kLabels[i]).append(values[i]);
  }
  return text;
}

struct Case {
  const char* name;
  std::u16string_view body;
  ReportOutcome outcome;
  std::u16string text;  // compared for Report only
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  constexpr auto kNo = ReportOutcome::NoReport;
  constexpr auto kNotObject = ReportOutcome::NotAnObject;
  constexpr auto kReport = ReportOutcome::Report;
  const std::u16string oneToFive = Lines({u"1", u"3", u"4", u"5", u"2"});
  return {
      // Labels, order and line breaks spelled out once, independent of Lines().
      {"WorkedExample",
       uR"({"retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"}})",
       kReport,
       u"城市 :北京\r\n空气质量指数 :85\r\n空气等级 :良\r\n首要污染物 :PM10\r\n数据采集时间 "
       u":10:00"},

      // Outcomes.
      {"Empty", u"", kNo, {}},
      {"OnlySpacesAndControls", u" \t\r\n\0\x1f"sv, kNo, {}},
      {"Unterminated", uR"({"retData":[1,2,3,4,5])", kNo, {}},
      {"TwoValues", u"{} {}", kNo, {}},
      {"TrailingCharacters", uR"({"retData":[1,2,3,4,5]}x)", kNo, {}},
      {"TopLevelArray", u"[1,2,3,4,5]", kNotObject, {}},
      {"TopLevelString", uR"("retData")", kNotObject, {}},
      {"TopLevelNumber", u"-12.5e3", kNotObject, {}},
      {"TopLevelTrue", u"true", kNotObject, {}},
      {"TopLevelFalse", u"false", kNotObject, {}},
      {"TopLevelNull", u"null", kNotObject, {}},
      {"EmptyObject", u"{}", kNo, {}},
      {"NoRetData", uR"({"data":[1,2,3,4,5]})", kNo, {}},
      {"RetDataNameIsCaseSensitive", uR"({"RetData":[1,2,3,4,5]})", kNo, {}},
      {"NestedRetDataIgnored", uR"({"x":{"retData":[1,2,3,4,5]}})", kNo, {}},
      {"RetDataString", uR"({"retData":"12345"})", kNo, {}},
      {"RetDataNull", uR"({"retData":null})", kNo, {}},
      {"RetDataEmptyObject", uR"({"retData":{}})", kNo, {}},
      {"RetDataEmptyArray", uR"({"retData":[]})", kNo, {}},
      {"RetDataFourElements", uR"({"retData":[1,2,3,4]})", kNo, {}},
      {"RetDataFourMembers", uR"({"retData":{"a":1,"b":2,"c":3,"d":4}})", kNo, {}},
      {"RetDataFiveElements", uR"({"retData":[1,2,3,4,5]})", kReport, oneToFive},
      {"RetDataSixElements", uR"({"retData":[1,2,3,4,5,6]})", kReport, oneToFive},
      {"RetDataFiveMembers", uR"({"retData":{"a":1,"b":2,"c":3,"d":4,"e":5}})", kReport,
       Lines({u"a:1", u"c:3", u"d:4", u"e:5", u"b:2"})},
      {"RetDataDuplicateNamesAreSeparateMembers", uR"({"retData":{"a":1,"a":2,"a":3,"a":4,"a":5}})",
       kReport, Lines({u"a:1", u"a:3", u"a:4", u"a:5", u"a:2"})},
      {"FirstRetDataWinsWhenShort", uR"({"retData":[1,2,3,4],"retData":[1,2,3,4,5]})", kNo, {}},
      {"FirstRetDataWinsWhenLong", uR"({"retData":[1,2,3,4,5],"retData":[6,7,8,9,0]})", kReport,
       oneToFive},
      {"RetDataAfterOtherMembers",
       uR"({"a":{"retData":0},"b":[{"retData":0}],"retData":[1,2,3,4,5],"c":{}})", kReport,
       oneToFive},
      {"MembersAfterFifthIgnored", uR"({"retData":[1,2,3,4,5,{"city":[[]]},"x",null]})", kReport,
       oneToFive},

      // Rendering.
      {"ArrayOfStringsHasNoSpaceOrColon", uR"({"retData":["北京","10:00","85","良","PM10"]})",
       kReport, Lines({u"北京", u"85", u"良", u"PM10", u"10:00"})},
      {"CapitalisedKeyWordKept",
       uR"({"retData":{"City":"x","Time":"t","AQI":1,"Level":"l","Core":"c"}})", kReport,
       Lines({u"City:x", u"AQI:1", u"Level:l", u"Core:c", u"Time:t"})},
      {"KeyWordsInsideValuesBlanked",
       uR"({"retData":{"city":"ccityy","time":"timeline","aqi":"aqiaqi","level":"levelevel","core":"hardcore"}})",
       kReport, Lines({u" :c y", u" :  ", u" : evel", u" :hard ", u" : line"})},
      {"KeyWordOfAnotherLineKept", uR"({"retData":["time","city","core","aqi","level"]})", kReport,
       Lines({u"time", u"core", u"aqi", u"level", u"city"})},
      {"NumberTextsKept", uR"({"retData":[85.0,1e2,1E2,-0.50,0]})", kReport,
       Lines({u"85.0", u"1E2", u"-0.50", u"0", u"1e2"})},
      {"NestedValuesCompact",
       uR"({"retData":{"city":{"a" : [1, {"b" : null}] , "c" : true},"time":[ ],"aqi":{ },"level":[[],[false,"x"]],"core":-0}})",
       kReport,
       Lines({u" :{a:[1,{b:null}],c:true}", u" :{}", u" :[[],[false,x]]", u" :-0", u" :[]"})},
      {"Escapes", uR"({"retData":["\u4e2d\ud83d\ude00","a\nb\u0000c","\\","\/\t","\""]})", kReport,
       Lines({u"中\U0001F600", u"\\", u"/\t", u"\\", u"a\nb\0c"sv})},
      {"EscapedNameDecodedBeforeBlanking",
       uR"({"retData":{"\u0063ity":1,"t\u0069me":2,"aqi":3,"level":4,"c\"ore":5}})", kReport,
       Lines({u" :1", u" :3", u" :4", u"c\\ore:5", u" :2"})},
      {"LoneLowSurrogateEscape", uR"({"retData":["\udc00x",2,3,4,5]})", kReport,
       Lines({u"\xDC00x", u"3", u"4", u"5", u"2"})},
      {"LoneSurrogateInBodyReplaced", u"{\"retData\":[\"\xD800\",2,3,4,5]}", kReport,
       Lines({u"\xFFFD", u"3", u"4", u"5", u"2"})},

      // Edges of the text.
      {"SurroundingWhitespaceAndControls",
       u"\0 \r\n\t\x1f{ \"retData\" :\t[ 1 ,\r\n2,3,4 , 5 ] }\n\0\x01"sv, kReport, oneToFive},
      {"ByteOrderMark", u"\xFEFF{\"retData\":[1,2,3,4,5]}", kReport, oneToFive},
      {"ByteOrderMarkAfterTrimmedSpaceThenWhitespace", u" \xFEFF {\"retData\":[1,2,3,4,5]}",
       kReport, oneToFive},
      {"ByteOrderMarkBeforeArray", u"\xFEFF[]", kNotObject, {}},
      {"ByteOrderMarkAlone", u"\xFEFF", kNo, {}},
      {"TwoByteOrderMarks", u"\xFEFF\xFEFF{}", kNo, {}},
      {"NulAfterValue", u"{\"retData\":[1,2,3,4,5]}\0x"sv, kNo, {}},
      {"NulInsideValue", u"{\"retData\":[1,2,3,4,5]\0}"sv, kNo, {}},
      {"NulInsideString", u"{\"retData\":[\"a\0b\",2,3,4,5]}"sv, kNo, {}},

      // Strict reading.
      {"LeadingZero", uR"({"retData":[085,2,3,4,5]})", kNo, {}},
      {"LoneMinus", uR"({"retData":[-,2,3,4,5]})", kNo, {}},
      {"LeadingPlus", uR"({"retData":[+1,2,3,4,5]})", kNo, {}},
      {"MembersWithoutComma", uR"({"retData":[1,2,3,4,5] "a":1})", kNo, {}},
      {"ElementsWithoutComma", uR"({"retData":[1,2,3,4 5]})", kNo, {}},
      {"BadUnicodeEscape", uR"({"retData":["\u12G4",2,3,4,5]})", kNo, {}},
      {"UnknownEscape", uR"({"retData":["\x41",2,3,4,5]})", kNo, {}},
      {"RawTabInString", u"{\"retData\":[\"a\tb\",2,3,4,5]}", kNo, {}},
      {"RawLineBreakInString", u"{\"retData\":[\"a\nb\",2,3,4,5]}", kNo, {}},
      {"TrailingCommaInArray", uR"({"retData":[1,2,3,4,5,]})", kNo, {}},
      {"TrailingCommaInObject", uR"({"retData":[1,2,3,4,5],})", kNo, {}},
      {"SingleQuotes", uR"({'retData':[1,2,3,4,5]})", kNo, {}},
      {"Comment", uR"({"retData":[1,2,3,4,5]/**/})", kNo, {}},
      {"NotANumber", uR"({"retData":[NaN,2,3,4,5]})", kNo, {}},
      {"SyntaxErrorAfterRetData", uR"({"retData":[1,2,3,4,5],"x":tru})", kNo, {}},
  };
}

class ReportBuilderCase : public testing::TestWithParam<Case> {};

TEST_P(ReportBuilderCase, BuildsExpectedReport) {
  const Case& c = GetParam();
  const ReportResult result = BuildReport(c.body);
  ASSERT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome));
  if (c.outcome == ReportOutcome::Report) {
    EXPECT_EQ(result.text, c.text);
  } else {
    EXPECT_TRUE(result.text.empty());
  }
}

TEST_P(ReportBuilderCase, ReadsTheUtf8FormAlike) {
  const Case& c = GetParam();
  const ReportResult result = BuildReportFromUtf8(Utf16ToUtf8(c.body));
  ASSERT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome));
  if (c.outcome == ReportOutcome::Report) {
    EXPECT_EQ(result.text, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(ReportBuilder, ReportBuilderCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

constexpr std::size_t kDeep = 1'000'000;

std::u16string Repeat(std::u16string_view piece, std::size_t count) {
  std::u16string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(piece);
  return out;
}

TEST(ReportBuilderDeepNesting, TopLevelArrays) {
  EXPECT_EQ(OutcomeName(BuildReport(Repeat(u"[", kDeep) + Repeat(u"]", kDeep)).outcome),
            "NotAnObject");
  EXPECT_EQ(OutcomeName(BuildReport(Repeat(u"[", kDeep)).outcome), "NoReport");
}

TEST(ReportBuilderDeepNesting, ArraysInsideRetDataMember) {
  const std::u16string nested = Repeat(u"[", kDeep) + Repeat(u"]", kDeep);
  const ReportResult result = BuildReport(u"{\"retData\":[" + nested + u",2,3,4,5]}");
  ASSERT_EQ(OutcomeName(result.outcome), "Report");
  // Not EXPECT_EQ: a failure would print megabytes.
  EXPECT_TRUE(result.text == Lines({nested, u"3", u"4", u"5", u"2"}));
}

TEST(ReportBuilderDeepNesting, ObjectsInsideRetDataMember) {
  const std::u16string body = u"{\"retData\":{\"city\":" + Repeat(u"{\"a\":", kDeep) + u"1" +
                              Repeat(u"}", kDeep) + u",\"b\":2,\"c\":3,\"d\":4,\"e\":5}}";
  const ReportResult result = BuildReport(body);
  ASSERT_EQ(OutcomeName(result.outcome), "Report");
  const std::u16string city = u" :" + Repeat(u"{a:", kDeep) + u"1" + Repeat(u"}", kDeep);
  EXPECT_TRUE(result.text == Lines({city, u"c:3", u"d:4", u"e:5", u"b:2"}));
}

// Shallow texts and deep ones are read by different readers; around the depth where one hands
// over to the other, a good text still reports and a broken tail still fails, in both forms.
TEST(ReportBuilderDeepNesting, SameOutcomeEitherSideOfTheReaderHandover) {
  for (std::size_t depth = 240; depth <= 270; ++depth) {
    const std::u16string nested = Repeat(u"[", depth) + Repeat(u"]", depth);
    const std::u16string body = u"{\"retData\":[" + nested + u",2,3,4,5]}";
    const ReportResult result = BuildReport(body);
    ASSERT_EQ(OutcomeName(result.outcome), "Report") << depth;
    EXPECT_TRUE(result.text == Lines({nested, u"3", u"4", u"5", u"2"})) << depth;
    EXPECT_EQ(OutcomeName(BuildReport(body + u"x").outcome), "NoReport") << depth;
    EXPECT_EQ(OutcomeName(BuildReport(u"{\"retData\":[" + Repeat(u"[", depth) + u",2]}").outcome),
              "NoReport")
        << depth;
    EXPECT_EQ(OutcomeName(BuildReportFromUtf8(Utf16ToUtf8(body)).outcome), "Report") << depth;
  }
}

// UTF-16 text reaches the JSON reader a slice at a time; pairs cut by a slice edge, at odd and
// even offsets, must arrive whole.
TEST(ReportBuilderLongText, PairsSurviveEverySliceEdge) {
  for (const std::u16string_view lead : {u"", u"x"}) {
    const std::u16string city = std::u16string(lead) + Repeat(u"\U0001F600", 10'000);
    const ReportResult result = BuildReport(u"{\"retData\":[\"" + city + u"\",2,3,4,5]}");
    ASSERT_EQ(OutcomeName(result.outcome), "Report");
    EXPECT_TRUE(result.text == Lines({city, u"3", u"4", u"5", u"2"}));
  }
}

}  // namespace
}  // namespace hazeboard
