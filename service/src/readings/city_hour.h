#pragma once

#include <chrono>

#include "index/air_quality.h"

namespace hazeboard::service {

// One held hour of a city.
struct CityHour {
  std::chrono::sys_seconds at;  // the hour
  HourValues values;            // millionths, nullopt where not measured
};

}  // namespace hazeboard::service
