#include "readings/readings_csv.h"

#include <utility>

#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kFieldCount = 2 + kPollutantCount;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::optional<int> ParseDigits(std::string_view text, std::size_t width) {
  if (text.size() != width) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Splits one line at commas; a field may be double-quoted, with "" for a quote inside.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  std::vector<std::string> fields(1);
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
      fields.emplace_back();
      fieldWasQuoted = false;
    } else if (c == '"' && field.empty() && !fieldWasQuoted) {
      quoted = true;
      fieldWasQuoted = true;
    } else if (fieldWasQuoted) {
      return std::nullopt;  // text after a closing quote
    } else {
      field.push_back(c);
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

std::optional<CityReading> ParseRow(std::string_view line) {
  auto fields = SplitFields(line);
  if (!fields || fields->size() != kFieldCount) return std::nullopt;
  CityReading row;
  row.city = std::move((*fields)[0]);
  row.time = std::move((*fields)[1]);
  if (row.city.empty() || !IsCleanUtf8Text(row.city)) return std::nullopt;
  const auto at = ParseReadingTime(row.time);
  if (!at) return std::nullopt;
  row.at = *at;
  bool anyValue = false;
  for (std::size_t i = 0; i < kPollutantCount; ++i) {
    const std::string& cell = (*fields)[2 + i];
    if (cell.empty()) continue;  // not measured
    const auto micros = ParseMicros(cell);
    if (!micros) return std::nullopt;
    row.values[i] = *micros;
    anyValue = true;
  }
  if (!anyValue) return std::nullopt;
  return row;
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseReadingTime(std::string_view text) {
  // Fixed layout: "YYYY-MM-DD HH:MM:SS".
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = ParseDigits(text.substr(0, 4), 4);
  const auto month = ParseDigits(text.substr(5, 2), 2);
  const auto day = ParseDigits(text.substr(8, 2), 2);
  const auto hour = ParseDigits(text.substr(11, 2), 2);
  const auto minute = ParseDigits(text.substr(14, 2), 2);
  const auto second = ParseDigits(text.substr(17, 2), 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
         std::chrono::seconds{*second};
}

ReadingsParse ParseReadings(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  ReadingsFile file;
  file.sample = text.starts_with(kSampleMarker);
  bool headerSeen = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (!headerSeen) {
      if (line != kReadingsHeader) {
        return {std::nullopt, "the header line is not " + std::string(kReadingsHeader)};
      }
      headerSeen = true;
      continue;
    }
    if (auto row = ParseRow(line)) {
      file.rows.push_back(std::move(*row));
    } else {
      ++file.skippedRows;
    }
  }
  if (!headerSeen) return {std::nullopt, "no header line"};
  return {std::move(file), {}};
}

}  // namespace hazeboard::service
