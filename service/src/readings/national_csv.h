#pragma once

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
// A line that does not parse is skipped and counted, as is a cell that is not a number.
ReadingsParse ParseNationalCsv(std::string_view text);

// The same reading straight into day blocks, without a row per city-hour on the way.
StoredParse StoreNationalCsv(std::string_view text);

}  // namespace hazeboard::service
