// BuildReport on arbitrary text: the bytes read as UTF-16 code units, and as UTF-8 decoded
// first (the way a reply's bytes usually arrive).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "query/report_builder.h"
#include "text/utf_convert.h"

namespace hazeboard::fuzz {
namespace {

constexpr std::array<std::u16string_view, 5> kLabels{u"城市", u"空气质量指数", u"空气等级",
                                                     u"首要污染物", u"数据采集时间"};

void CheckReport(std::u16string_view body) {
  const ReportResult result = BuildReport(body);
  if (result.outcome != ReportOutcome::Report) {
    Require(result.text.empty());
    return;
  }
  const std::u16string_view text = result.text;
  Require(text.find(u'"') == std::u16string_view::npos);
  Require(text.starts_with(kLabels[0]));
  // Each further label starts a line of its own, in display order.
  std::size_t at = kLabels[0].size();
  for (std::size_t i = 1; i < kLabels.size(); ++i) {
    const std::u16string line = u"\r\n" + std::u16string(kLabels[i]);
    at = text.find(line, at);
    Require(at != std::u16string_view::npos);
    at += line.size();
  }
}

}  // namespace
}  // namespace hazeboard::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  const std::string_view bytes = fuzz::Bytes(data, size);
  fuzz::CheckReport(fuzz::CodeUnits(bytes));
  fuzz::CheckReport(Utf8ToUtf16(bytes));
  return 0;
}
