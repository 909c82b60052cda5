#pragma once

#include <string>

#include "readings/station_set.h"

namespace hazeboard::service {

// The stations' part of the health reply: the counts of their daily files, as the cities'
// are given, and of the station lists.
std::string StationHealth(const StationSet& stations);

}  // namespace hazeboard::service
