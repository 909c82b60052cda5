#include "query/report_builder.h"

#include <array>
#include <cstddef>
#include <utility>

#include "query/json_member_text.h"
#include "text/utf_convert.h"

namespace hazeboard {
namespace {

struct ReportLine {
  std::size_t member;  // position in retData
  std::u16string_view keyWord;
  std::u16string_view label;
};

// Display order differs from retData's order: the time comes second there but last here.
constexpr std::array<ReportLine, kReportMemberCount> kLines{{
    {0, u"city", u"城市"},
    {2, u"aqi", u"空气质量指数"},
    {3, u"level", u"空气等级"},
    {4, u"core", u"首要污染物"},
    {1, u"time", u"数据采集时间"},
}};

constexpr char16_t kByteOrderMark = 0xFEFF;

std::u16string_view TrimControlsAndSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

// Appends `text` with each occurrence of `word` (left to right, non-overlapping) as one space.
void AppendBlankingWord(std::u16string& out, std::u16string_view text, std::u16string_view word) {
  std::size_t start = 0;
  for (std::size_t hit = text.find(word); hit != std::u16string_view::npos;
       hit = text.find(word, start)) {
    out.append(text.substr(start, hit - start));
    out.push_back(u' ');
    start = hit + word.size();
  }
  out.append(text.substr(start));
}

}  // namespace

ReportResult BuildReport(std::u16string_view body) {
  body = TrimControlsAndSpaces(body);
  if (body.size() > 1 && body.front() == kByteOrderMark) body.remove_prefix(1);

  const RetDataMembers members = ReadRetDataMembers(Utf16ToUtf8(body));
  if (members.outcome != ReportOutcome::Report) return {members.outcome, {}};

  std::u16string text;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += kLines[i].label;
    AppendBlankingWord(text, Utf8ToUtf16(members.texts[kLines[i].member]), kLines[i].keyWord);
  }
  std::erase(text, u'"');
  return {ReportOutcome::Report, std::move(text)};
}

}  // namespace hazeboard
