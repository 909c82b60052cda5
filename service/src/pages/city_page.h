#pragma once

#include <string>

#include "index/breakpoints.h"
#include "pages/stale_mark.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// One city's page: its current report, its stations (an old hour marked as `stale` says),
// charts of its last 72 hours (AQI and each pollutant) and its last 30 days, and its last 24
// hours as a table. Inline SVG and CSS, no script.
std::string CityPage(const DataSet& data, const CityReport& city, Standard standard,
                     const StaleMark& stale);

// The page for a city the data does not hold, or for a city value that cannot be read.
std::string NoCityPage(bool malformed);

}  // namespace hazeboard::service
