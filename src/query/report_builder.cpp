#include "query/report_builder.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "query/json_member_text.h"
#include "text/utf_convert.h"

namespace hazeboard {
namespace {

struct ReportLine {
  std::size_t member;        // position in retData
  std::string_view keyWord;  // ASCII, so found alike in the member's UTF-8 and UTF-16 forms
  std::u16string_view label;
};

// Display order differs from retData's order: the time comes second there but last here.
constexpr std::array<ReportLine, kReportMemberCount> kLines{{
    {0, "city", u"城市"},
    {2, "aqi", u"空气质量指数"},
    {3, "level", u"空气等级"},
    {4, "core", u"首要污染物"},
    {1, "time", u"数据采集时间"},
}};

template <class Char>
bool IsControlOrSpace(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c) <= 0x20;  // char may be signed
}

template <class Char>
std::basic_string_view<Char> TrimControlsAndSpaces(std::basic_string_view<Char> text) {
  while (!text.empty() && IsControlOrSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControlOrSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The byte order mark goes only when something follows it.
std::u16string_view WithoutByteOrderMark(std::u16string_view text) {
  if (text.size() > 1 && text.front() == char16_t{0xFEFF}) text.remove_prefix(1);
  return text;
}
std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.size() > kMark.size() && text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

// Appends the UTF-16 form of `text` with each occurrence of `word` (left to right,
// non-overlapping) as one space.
void AppendBlankingWord(std::u16string& out, std::string_view text, std::string_view word) {
  std::size_t start = 0;
  for (std::size_t hit = text.find(word); hit != std::string_view::npos;
       hit = text.find(word, start)) {
    AppendUtf8AsUtf16(out, text.substr(start, hit - start));
    out.push_back(u' ');
    start = hit + word.size();
  }
  AppendUtf8AsUtf16(out, text.substr(start));
}

ReportResult RenderReport(const RetDataMembers& members) {
  if (members.outcome != ReportOutcome::Report) return {members.outcome, {}};
  // A text's UTF-16 form has no more units than its UTF-8 form has bytes.
  std::size_t room = 0;
  for (const ReportLine& line : kLines) {
    room += 2 + line.label.size() + members.texts[line.member].size();
  }
  std::u16string text;
  text.reserve(room);
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += kLines[i].label;
    AppendBlankingWord(text, members.texts[kLines[i].member], kLines[i].keyWord);
  }
  std::erase(text, u'"');
  return {ReportOutcome::Report, std::move(text)};
}

template <class Char>
ReportResult BuildFrom(std::basic_string_view<Char> body) {
  return RenderReport(ReadRetDataMembers(WithoutByteOrderMark(TrimControlsAndSpaces(body))));
}

}  // namespace

ReportResult BuildReport(std::u16string_view body) { return BuildFrom(body); }

ReportResult BuildReportFromUtf8(std::string_view body) { return BuildFrom(body); }

}  // namespace hazeboard
