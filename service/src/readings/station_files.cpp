/*
 * Recognizes daily files whose columns are station codes, and turns a parsed station list into a
 * StoredFile of kind StationList.
 */
#include "readings/station_files.h"

#include <algorithm>
#include <utility>

#include "readings/csv_lines.h"
#include "readings/file_bounds.h"
#include "readings/national_csv.h"

namespace hazeboard::service {

bool IsStationDailyHeader(std::string_view line) {
  if (!line.starts_with(kNationalHeaderStart)) return false;
  // Only the columns after the fixed start are split, at most kStationFileBounds.cities of them.
  const CsvFields split =
      SplitFields(line.substr(kNationalHeaderStart.size()), kStationFileBounds.cities);
  return split.Ok() && AreStationCodes(split.fields);
}

bool AreStationCodes(const std::vector<std::string>& columns) {
  // An empty list of columns passes, since all_of holds when there is no element.
  return std::all_of(columns.begin(), columns.end(),
                     [](const std::string& column) { return IsStationCode(column); });
}

StoredParse StoreStationList(std::string_view text) {
  StationListParse parse = ParseStationList(text);
  if (!parse.list) return {std::nullopt, std::move(parse.error)};
  // A list that parsed but kept no station is refused as a whole.
  if (parse.list->stations.empty()) return {std::nullopt, "the station list names no station"};
  StoredFile file;
  file.kind = FileKind::StationList;
  file.sample = parse.list->sample;
  file.readRows = parse.list->readRows;
  file.skippedRows = parse.list->skippedRows;
  file.skippedCells = parse.list->skippedCells;
  file.stationList = std::move(*parse.list);
  return {std::move(file), {}};
}

}  // namespace hazeboard::service
