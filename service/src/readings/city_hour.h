#pragma once

#include <chrono>

#include "index/air_quality.h"

namespace hazeboard::service {

// One hour of one city, as the data set holds it.
struct CityHour {
  std::chrono::sys_seconds at;  // the hour
  HourValues values;            // as today: millionths, nullopt where not measured
};

}  // namespace hazeboard::service
