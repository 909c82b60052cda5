#include "readings/csv_lines.h"

namespace hazeboard::service {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CsvLines::CsvLines(std::string_view text) : rest_(text) {
  if (rest_.starts_with(kByteOrderMark)) rest_.remove_prefix(kByteOrderMark.size());
  sample_ = rest_.starts_with(kSampleMarker);
}

std::optional<std::string_view> CsvLines::Next() {
  while (!rest_.empty()) {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && !line.starts_with('#')) return line;
  }
  return std::nullopt;
}

CsvFields SplitFields(std::string_view line, std::size_t mostFields) {
  CsvFields split;
  std::vector<std::string>& fields = split.fields;
  fields.emplace_back();
  bool quoted = false;
  bool fieldWasQuoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    std::string& field = fields.back();
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',') {
      if (fields.size() >= mostFields) {
        split.tooMany = true;
        return split;
      }
      fields.emplace_back();
      fieldWasQuoted = false;
    } else if (c == '"' && field.empty() && !fieldWasQuoted) {
      quoted = true;
      fieldWasQuoted = true;
    } else if (fieldWasQuoted) {
      split.malformed = true;  // text after a closing quote
      return split;
    } else {
      field.push_back(c);
    }
  }
  split.malformed = quoted;
  return split;
}

std::optional<int> ParseDigits(std::string_view text, std::size_t width) {
  if (text.size() != width) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace hazeboard::service
