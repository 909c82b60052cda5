#include "query/html_prescan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "query/charset_converter.h"

namespace hazeboard {
namespace {

constexpr std::string_view kFallback = "windows-1252";

struct EncodingCase {
  std::string name;  // file stem and 1-based case number
  int number = 0;
  std::string data;
  std::string expected;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// html5lib "#data / #encoding" files; the newline before "#encoding" ends the data.
std::vector<EncodingCase> LoadCases(const std::string& stem) {
  const std::string text =
      ReadFile(std::string(HAZEBOARD_TEST_DATA_DIR "/html5lib-encoding/") + stem + ".dat");
  constexpr std::string_view kData = "#data\n";
  constexpr std::string_view kEncoding = "\n#encoding\n";
  std::vector<EncodingCase> cases;
  for (std::size_t at = text.find(kData); at != std::string::npos; at = text.find(kData, at)) {
    const std::size_t dataStart = at + kData.size();
    const std::size_t dataEnd = text.find(kEncoding, dataStart);
    if (dataEnd == std::string::npos) break;
    const std::size_t nameStart = dataEnd + kEncoding.size();
    const std::size_t nameEnd = std::min(text.find('\n', nameStart), text.size());
    EncodingCase c;
    c.number = static_cast<int>(cases.size()) + 1;
    c.name = stem + '_' + std::to_string(c.number);
    for (char& ch : c.name) {
      if (ch == '-') ch = '_';
    }
    c.data = text.substr(dataStart, dataEnd - dataStart);
    c.expected = text.substr(nameStart, nameEnd - nameStart);
    cases.push_back(std::move(c));
    at = nameEnd;
  }
  return cases;
}

std::vector<EncodingCase> AllCases() {
  std::vector<EncodingCase> all;
  for (const char* stem : {"tests1", "tests2", "test-yahoo-jp"}) {
    std::vector<EncodingCase> cases = LoadCases(stem);
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

// ICU's name for a label, with ISO-8859-1 and US-ASCII read as windows-1252 as the WHATWG
// Encoding Standard reads them.
std::string EncodingName(std::string_view label) {
  const std::optional<std::string> name = CanonicalCharsetName(label);
  if (!name) return "unrecognised " + std::string(label);
  if (*name == "ISO-8859-1" || *name == "US-ASCII") return EncodingName(kFallback);
  return *name;
}

TEST(HtmlPrescanData, AllCasesAreLoaded) {
  EXPECT_EQ(LoadCases("tests1").size(), 59u);
  EXPECT_EQ(LoadCases("tests2").size(), 22u);
  EXPECT_EQ(LoadCases("test-yahoo-jp").size(), 1u);
}

class HtmlPrescan : public testing::TestWithParam<EncodingCase> {};

TEST_P(HtmlPrescan, FindsTheDeclaredEncoding) {
  const EncodingCase& c = GetParam();
  if (c.data.starts_with("\xEF\xBB\xBF")) {
    GTEST_SKIP() << "the byte-order mark decides before any prescan runs";
  }
  std::string expected = c.expected;
  if (c.name.starts_with("tests1_") && c.number >= 48 && c.number <= 54) {
    // Here the <meta> begins past the bytes the prescan looks at.
    ASSERT_GT(c.data.find("<meta"), 1024u);
    expected = kFallback;
  }
  const std::optional<std::string> found = PrescanHtmlCharset(c.data);
  EXPECT_EQ(EncodingName(found.value_or(std::string(kFallback))), EncodingName(expected))
      << "prescan gave " << found.value_or("nothing");
}

struct EdgeCase {
  std::string_view bytes;
  std::optional<std::string> expected;
};

TEST(PrescanHtmlCharset, HandlesCasesTheDataLeavesOut) {
  const EdgeCase cases[] = {
      {"<meta charset=\"x-user-defined\">", "windows-1252"},
      {"<meta charset=\"UTF-16BE\">", "utf-8"},
      {"<!--><meta charset=koi8-r>", "koi8-r"},
      {"<meta http-equiv=content-type content='charset=gbk'>", "gbk"},
      {"<meta charset=\"utf-8,swaplfnl\">", std::nullopt},
      {"<meta charset=\"utf-8\"", std::nullopt},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PrescanHtmlCharset(c.bytes), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Html5lib, HtmlPrescan, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<EncodingCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace hazeboard
