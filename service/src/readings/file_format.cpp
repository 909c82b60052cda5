/*
 * Picks a reader for readings text by its first line alone: a station list's header, a header
 * starting with the national network's prefix, or else the service's own format. Parsing and
 * storing share this choice, and KindNamedBy applies it to name a file's kind.
 */
#include "readings/file_format.h"

#include "readings/csv_lines.h"
#include "readings/national_csv.h"
#include "readings/station_files.h"
#include "readings/station_list.h"

namespace hazeboard::service {

// Any header without the national prefix, an empty text included, goes to the own-format reader.
ReadingsParse ParseReadingsFile(std::string_view text, std::chrono::sys_seconds notAfter) {
  const auto header = CsvLines(text).Next();
  if (header && header->starts_with(kNationalHeaderStart)) return ParseNationalCsv(text, notAfter);
  return ParseReadings(text, notAfter);
}

StoredParse StoreReadingsFile(std::string_view text, std::chrono::sys_seconds notAfter) {
  const auto header = CsvLines(text).Next();
  if (header && IsStationListHeader(*header)) return StoreStationList(text);
  if (header && header->starts_with(kNationalHeaderStart)) return StoreNationalCsv(text, notAfter);
  // Straight into day blocks, which take a fraction of the file's bytes.
  ReadingsFile counts;
  StoredFileBuilder builder;
  // Each row goes straight into the builder as it is read; a non-empty error throws away the
  // partly built blocks.
  std::string error = ReadReadings(text, notAfter, counts, [&builder](const CityReading& row) {
    builder.Set(row.city, row.at, row.values, row.publishedAqi);
  });
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {builder.Finish(counts), {}};
}

std::optional<FileKind> KindNamedBy(std::string_view text) {
  const auto header = CsvLines(text).Next();
  if (!header) return std::nullopt;
  if (IsStationListHeader(*header)) return FileKind::StationList;
  if (header->starts_with(kNationalHeaderStart)) {
    return IsStationDailyHeader(*header) ? FileKind::Stations : FileKind::Cities;
  }
  // The own format is named only on an exact header match, so an unknown header gives nullopt here
  // although the parsers still try it as own format.
  if (*header == kReadingsHeader) return FileKind::Cities;
  return std::nullopt;
}

}  // namespace hazeboard::service
