#pragma once

#include <string>
#include <vector>

#include "history/rated_history.h"
#include "readings/city_rating.h"

namespace hazeboard::service {

// The parts of a city's page that a station's page shows as well.

// The latest hour: index, grade, primary pollutants, time, advice and each concentration;
// grey and said to be old when `stale`.
void AppendNow(std::string& out, const CityReport& report, bool stale = false);

// The AQI of the hours, one point each, on the grades' colours.
void AppendAqiChart(std::string& out, const std::vector<RatedHour>& hours);

// The last 24 of the hours as a table, newest first.
void AppendLastHours(std::string& out, const std::vector<RatedHour>& hours);

}  // namespace hazeboard::service
