// The national network's daily city files on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "index/concentration.h"
#include "readings/csv_lines.h"
#include "readings/file_format.h"
#include "readings/national_csv.h"
#include "readings/readings_csv.h"
#include "readings/station_files.h"
#include "readings/stored_file.h"
#include "readings_lines.h"
#include "text/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::string_view text = fuzz::Bytes(data, size);
  const service::ReadingsParse parse = service::ParseNationalCsv(text);
  if (!parse.file) {
    Require(!parse.error.empty());
    return 0;
  }
  const service::ReadingsFile& file = *parse.file;
  // Every data line is either read or skipped.
  Require(static_cast<long>(file.readRows + file.skippedRows) == fuzz::DataLinesAfterHeader(text));

  for (const service::CityReading& row : file.rows) {
    Require(!row.city.empty() && service::IsCleanUtf8Text(row.city));
    // The hour's time reads back in the own format as the same moment, on the hour.
    Require(service::ParseReadingTime(row.time) == row.at);
    Require(row.time.ends_with(":00:00"));
    bool anyValue = false;
    for (const auto& value : row.values) {
      if (!value) continue;
      anyValue = true;
      Require(service::ParseMicros(service::FormatMicros(*value)) == *value);
    }
    Require(anyValue);
    if (row.publishedAqi) Require(*row.publishedAqi >= 0 && *row.publishedAqi <= 500);
  }

  // Read straight into day blocks, the file gives what its rows give, value for value.
  const service::StoredParse stored = service::StoreNationalCsv(text);
  Require(stored.file.has_value());
  const service::StoredFile viaRows = service::StoreFile(file);
  Require(stored.file->readRows == file.readRows && stored.file->skippedRows == file.skippedRows &&
          stored.file->skippedCells == file.skippedCells);
  Require(stored.file->names == viaRows.names &&
          stored.file->cities.size() == viaRows.cities.size());
  Require(stored.file->days.size() == viaRows.days.size());
  for (std::size_t i = 0; i < viaRows.days.size(); ++i) {
    const auto& a = stored.file->days[i];
    const auto& b = viaRows.days[i];
    Require(a.day == b.day);
    for (std::size_t hour = 0; hour < service::kHoursPerDay; ++hour) {
      Require(a.block->SameHour(hour, *b.block));
    }
  }
  for (const service::CityReading& row : file.rows) {
    const service::DayEntry* day = viaRows.Day(row.city, service::DayOf(row.at));
    Require(day != nullptr && day->block->Has(service::HourOfDay(row.at)));
  }

  // Station codes for columns make a station file, read the same way; anything else a city file.
  const auto header = service::CsvLines(text).Next();
  const service::StoredParse kinded = service::StoreReadingsFile(text);
  Require(kinded.file.has_value() && kinded.file->names == stored.file->names);
  Require((kinded.file->kind == service::FileKind::Stations) ==
          (header && service::IsStationDailyHeader(*header)));
  return 0;
}
