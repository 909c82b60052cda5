// Runs every JSONTestSuite parsing case through BuildReport, the way a body arrives: bytes
// decoded as UTF-8 into UTF-16.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "query/report_builder.h"
#include "support/outcome_name.h"
#include "text/utf_convert.h"

namespace hazeboard {
namespace {

namespace fs = std::filesystem;

using test::OutcomeName;

struct ReadDifferently {
  std::string_view file;
  ReportOutcome outcome;
};

// Rejected by the suite, yet readable once the body is trimmed: trimming drops control
// characters (NUL included) at either end before parsing.
constexpr ReadDifferently kRejectedButReadable[] = {
    // "123" followed by a NUL byte.
    {"n_multidigit_number_then_00.json", ReportOutcome::NotAnObject},
};

fs::path SuiteDir() { return fs::path(HAZEBOARD_TEST_DATA_DIR) / "JSONTestSuite" / "test_parsing"; }

std::vector<std::string> FilesStartingWith(std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(SuiteDir(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".json")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& file) {
  std::ifstream in(SuiteDir() / file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ReportResult BuildFromFile(const std::string& file) {
  return BuildReport(Utf8ToUtf16(ReadBytes(file)));
}

// Test names allow only letters, digits and '_'; anything else is written as _XX hex.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : std::string_view(info.param).substr(0, info.param.size() - 5)) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '_') {
      name.push_back(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02X", byte);
      name += hex;
    }
  }
  return name;
}

TEST(JsonTestSuite, DataPresentAndExceptionsCurrent) {
  EXPECT_FALSE(FilesStartingWith("y_").empty());
  EXPECT_FALSE(FilesStartingWith("n_").empty());
  EXPECT_FALSE(FilesStartingWith("i_").empty());
  for (const ReadDifferently& exception : kRejectedButReadable) {
    EXPECT_TRUE(fs::exists(SuiteDir() / exception.file)) << exception.file;
  }
}

class AcceptedFile : public testing::TestWithParam<std::string> {};

// No suite file has a retData member, so objects give NoReport and everything else is read as
// a value that is not an object.
TEST_P(AcceptedFile, ReadAsItsTopLevelKind) {
  const std::string bytes = ReadBytes(GetParam());
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  const bool isObject = first != std::string::npos && bytes[first] == '{';
  const ReportResult result = BuildReport(Utf8ToUtf16(bytes));
  EXPECT_EQ(OutcomeName(result.outcome), isObject ? "NoReport" : "NotAnObject");
}

class RejectedFile : public testing::TestWithParam<std::string> {};

TEST_P(RejectedFile, GivesNoReport) {
  ReportOutcome expected = ReportOutcome::NoReport;
  for (const ReadDifferently& exception : kRejectedButReadable) {
    if (exception.file == GetParam()) expected = exception.outcome;
  }
  EXPECT_EQ(OutcomeName(BuildFromFile(GetParam()).outcome), OutcomeName(expected));
}

class ImplementationDefinedFile : public testing::TestWithParam<std::string> {};

TEST_P(ImplementationDefinedFile, DoesNotCrash) {
  const ReportResult result = BuildFromFile(GetParam());
  EXPECT_NE(result.outcome, ReportOutcome::Report);
}

INSTANTIATE_TEST_SUITE_P(JsonTestSuite, AcceptedFile, testing::ValuesIn(FilesStartingWith("y_")),
                         TestName);
INSTANTIATE_TEST_SUITE_P(JsonTestSuite, RejectedFile, testing::ValuesIn(FilesStartingWith("n_")),
                         TestName);
INSTANTIATE_TEST_SUITE_P(JsonTestSuite, ImplementationDefinedFile,
                         testing::ValuesIn(FilesStartingWith("i_")), TestName);

}  // namespace
}  // namespace hazeboard
