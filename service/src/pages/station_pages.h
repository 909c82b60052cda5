#pragma once

#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "pages/stale_mark.h"
#include "readings/data_set.h"
#include "readings/station_set.h"

namespace hazeboard::service {

// The address of a station's page, its code percent-encoded.
std::string StationPageAddress(std::string_view code);

// The city page's table of the city's stations, each row linking to the station's page; a
// row whose hour `stale` marks old is grey and says so. Nothing when the city has none.
void AppendStationTable(std::string& out, const DataSet& data, std::string_view city,
                        const StaleMark& stale);

// A station's page: what the list says of it, its latest hour, the AQI of its last 72 hours
// as a chart and its last 24 hours as a table. A latest hour `stale` marks old is grey and says
// so.
std::string StationPageOf(const DataSet& data, const Station& station, Standard standard,
                          const StaleMark& stale);

// The page for a station the data does not know, or for a code that cannot be read.
std::string NoStationPage(bool malformed);

}  // namespace hazeboard::service
