/*
 * Turns readings CSV text into CityReading rows. The header must match kReadingsHeader exactly.
 * ParseRow then splits, checks and parses each later line into one reused row. ReadReadings
 * streams each accepted row to a callback, counting used and skipped lines and the distinct cities
 * and days seen. ParseReadings runs the same pass with a callback that keeps a copy of every row.
 * ParseReadingTime is the fixed-layout time parser the rows use, and it is also exposed on its
 * own.
 */
#include "readings/readings_csv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "readings/csv_lines.h"
#include "readings/day_block.h"
#include "readings/file_bounds.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kFieldCount = 2 + kPollutantCount;

using RowFields = std::array<std::string_view, kFieldCount>;

// A line without quotes (nearly every one) split at its commas in place, without a string per
// field; false unless it has exactly kFieldCount fields.
bool SplitPlainRow(std::string_view line, RowFields& fields) {
  // Takes kFieldCount - 1 commas off the front. With three fields, "a,b,c" gives "a" and "b" here
  // and leaves "c" for the last field, while "a,b" runs out of commas and fails.
  for (std::size_t i = 0; i + 1 < kFieldCount; ++i) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return false;
    fields[i] = line.substr(0, comma);
    line.remove_prefix(comma + 1);
  }
  fields.back() = line;
  // A comma left in the last field means more fields than kFieldCount.
  return line.find(',') == std::string_view::npos;
}

// Reads the line into `row`, whose strings are reused from row to row; false when it does not
// parse.
bool ParseRow(std::string_view line, CityReading& row) {
  RowFields fields;
  // Declared outside the branch because `fields` then views the strings it holds, so it must
  // outlive every use of `fields` below.
  CsvFields quoted;  // a line with quotes, split
  if (line.find('"') == std::string_view::npos) {
    if (!SplitPlainRow(line, fields)) return false;
  } else {
    quoted = SplitFields(line, kFieldCount);
    if (!quoted.Ok() || quoted.fields.size() != kFieldCount) return false;
    std::copy(quoted.fields.begin(), quoted.fields.end(), fields.begin());
  }
  // The city must be present, no longer than kMostCityNameBytes, and valid UTF-8 text.
  if (fields[0].empty() || fields[0].size() > kMostCityNameBytes || !IsCleanUtf8Text(fields[0])) {
    return false;
  }
  // A time such as 10:30:00 parses here but is refused just below, because flooring it to the hour
  // changes it.
  const auto at = ParseReadingTime(fields[1]);
  // Readings are hourly: the store keeps one value per city and hour.
  if (!at || *at != std::chrono::floor<std::chrono::hours>(*at)) return false;
  row.city.assign(fields[0]);
  row.time.assign(fields[1]);
  row.at = *at;
  // Cleared because `row` still carries the previous line's values; an empty cell then leaves its
  // pollutant unset.
  row.values = {};
  bool anyValue = false;
  for (std::size_t i = 0; i < kPollutantCount; ++i) {
    const std::string_view cell = fields[2 + i];
    if (cell.empty()) continue;  // not measured
    const auto micros = ParseMicros(cell);
    // One unreadable number refuses the whole row, not just its cell.
    if (!micros) return false;
    row.values[i] = *micros;
    anyValue = true;
  }
  // A row whose pollutant cells are all empty is refused as well.
  return anyValue;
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
  // Range checks for the clock part; the date's own range is left to year_month_day.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // ok() refuses days the month lacks, such as a 30th of February.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
         std::chrono::seconds{*second};
}

std::string ReadReadings(std::string_view text, std::chrono::sys_seconds notAfter,
                         ReadingsFile& counts,
                         const std::function<void(const CityReading&)>& take) {
  CsvLines lines(text);
  counts.sample = lines.SampleMarked();
  const auto header = lines.Next();
  if (!header) return "no header line";
  if (*header != kReadingsHeader) {
    return "the header line is not " + std::string(kReadingsHeader) +
           " (nor date,hour,type,... of a daily city file)";
  }
  // Counted while reading, so that a file beyond the bounds stops at once.
  std::set<std::string, std::less<>> cities;
  std::set<std::int32_t> days;
  CityReading row;
  while (const auto line = lines.Next()) {
    // A row dated after `notAfter` counts as skipped, the same as a row that did not parse.
    if (!ParseRow(*line, row) || row.at > notAfter) {
      ++counts.skippedRows;
      continue;
    }
    if (!cities.contains(row.city)) cities.insert(row.city);
    days.insert(DayOf(row.at));
    // Checked after each insert, so the first row that adds one city or date too many refuses the
    // file; rows already handed to `take` before it stay handed over.
    if (cities.size() > kCityFileBounds.cities) {
      return "the file names more than " + std::to_string(kCityFileBounds.cities) + " cities";
    }
    if (days.size() > kCityFileBounds.days) {
      return "the hours fall on more than " + std::to_string(kCityFileBounds.days) + " dates";
    }
    ++counts.readRows;
    take(row);
  }
  return {};
}

ReadingsParse ParseReadings(std::string_view text, std::chrono::sys_seconds notAfter) {
  ReadingsFile file;
  // The callback copies each row into the file's vector, since the same row object is refilled for
  // the next line.
  std::string error = ReadReadings(text, notAfter, file,
                                   [&file](const CityReading& row) { file.rows.push_back(row); });
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(file), {}};
}

}  // namespace hazeboard::service
