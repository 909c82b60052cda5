#pragma once

#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// One city's page: its current report, its stations' table (made by AppendStationTable, once
// per data set and stale mark), charts of its last 72 hours (AQI and each pollutant) and its
// last 30 days, and its last 24 hours as a table. Inline SVG and CSS, no script.
std::string CityPage(const DataSet& data, const CityReport& city, Standard standard,
                     std::string_view stationTable);

// The page for a city the data does not hold, or for a city value that cannot be read.
std::string NoCityPage(bool malformed);

}  // namespace hazeboard::service
