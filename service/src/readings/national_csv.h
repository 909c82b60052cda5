#pragma once

#include <chrono>
#include <string_view>

#include "readings/readings_csv.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

// The daily city files of the national monitoring network start with these columns, followed
// by one column per city.
inline constexpr std::string_view kNationalHeaderStart = "date,hour,type,";

// Reads one daily city file: after the header, one line per date, hour and type (AQI, PM2.5,
// PM10, SO2, NO2, CO, O3, O3_8h and their _24h forms) with one cell per city. The hour types
// become city-hours; AQI is kept as the published index; other types are read and ignored.
// A line that does not parse is skipped and counted, as is a cell that is not a number and a
// line dated after `notAfter`. A header naming a city twice, or more cities or dates than
// kCityFileBounds allows, refuses the file.
ReadingsParse ParseNationalCsv(std::string_view text,
                               std::chrono::sys_seconds notAfter = std::chrono::sys_seconds::max());

// The same reading straight into day blocks, without a row per city-hour on the way; a file
// whose columns are station codes is of the stations' kind.
StoredParse StoreNationalCsv(std::string_view text,
                             std::chrono::sys_seconds notAfter = std::chrono::sys_seconds::max());

}  // namespace hazeboard::service
