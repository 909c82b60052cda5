/*
 * Parses the station list CSV into entries sorted by code. The header's first kListColumns fields
 * must spell kStationListHeader. Each later line is split and checked. A bad code or bad text
 * skips the line, while an unreadable position or control mark only counts a skipped cell. Lines
 * go into a map by code, so a repeated code keeps its last row and the output comes out in code
 * order.
 */
#include "readings/station_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "readings/csv_lines.h"
#include "readings/file_bounds.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kListColumns = 6;
// The network has some 1,500 to 2,000 stations; a list of far more is a mistake.
constexpr std::size_t kMostStations = 20000;

std::optional<double> ParseDegrees(std::string_view text, double limit) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      std::abs(value) > limit) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool IsStationCode(std::string_view text) {
  if (text.size() < 4 || text.size() > 7) return false;
  const char last = text.back();
  return last >= 'A' && last <= 'Z' &&
         std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsStationListHeader(std::string_view line) {
  // Only its first columns are split: whatever follows them is the reader's to refuse.
  const CsvFields split = SplitFields(line, kListColumns);
  if (split.malformed || split.fields.size() < kListColumns) return false;
  std::string joined;
  for (std::size_t i = 0; i < kListColumns; ++i) {
    if (i > 0) joined += ',';
    joined += split.fields[i];
  }
  return joined == kStationListHeader;
}

StationListParse ParseStationList(std::string_view text) {
  CsvLines lines(text);
  StationList list;
  list.sample = lines.SampleMarked();
  const auto header = lines.Next();
  if (!header || !IsStationListHeader(*header)) {
    return {std::nullopt, "the header line is not the station list's"};
  }
  const std::string tooWide =
      "a line has more than " + std::to_string(kStationListFields) + " fields";
  // The header is held to the same width limit as the rows.
  if (SplitFields(*header, kStationListFields).tooMany) return {std::nullopt, tooWide};
  std::map<std::string, StationEntry, std::less<>> byCode;
  while (const auto line = lines.Next()) {
    CsvFields split = SplitFields(*line, kStationListFields);
    if (split.tooMany) return {std::nullopt, tooWide};
    std::vector<std::string>& fields = split.fields;
    if (split.malformed || fields.size() < kListColumns || !IsStationCode(fields[0]) ||
        !IsCleanUtf8Text(fields[1]) || !IsCleanUtf8Text(fields[2]) ||
        (byCode.size() >= kMostStations && !byCode.contains(fields[0]))) {
      ++list.skippedRows;
      continue;
    }
    ++list.readRows;
    StationEntry entry{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                       std::nullopt, false};
    const std::string& lon = fields[3];
    const std::string& lat = fields[4];
    // Both cells empty leaves no position and counts nothing; if either one cannot be read, a
    // skipped cell is counted.
    if (!lon.empty() || !lat.empty()) {
      const auto x = ParseDegrees(lon, 180);
      const auto y = ParseDegrees(lat, 90);
      if (x && y) {
        entry.position = Position{*x, *y};
      } else {
        ++list.skippedCells;
      }
    }
    const std::string& control = fields[5];
    entry.control = control == "Y";
    // Anything other than Y, N or empty counts as a skipped cell and reads as not a control point.
    if (control != "Y" && control != "N" && !control.empty()) ++list.skippedCells;
    byCode.insert_or_assign(entry.code, std::move(entry));
  }
  for (auto& [code, entry] : byCode) list.stations.push_back(std::move(entry));
  return {std::move(list), {}};
}

}  // namespace hazeboard::service
