#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "readings/stored_file.h"

namespace hazeboard::service {

// Whether a daily file's header (date,hour,type,...) names station codes only: then its
// columns are monitoring stations, not cities.
bool IsStationDailyHeader(std::string_view line);
// The same for the header's columns once split.
bool AreStationCodes(const std::vector<std::string>& columns);

// The station list as what the service holds of a file; refused when it lists no station.
StoredParse StoreStationList(std::string_view text);

}  // namespace hazeboard::service
