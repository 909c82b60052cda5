#pragma once

#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// errNum values of the air-quality reply.
enum class AqiError { None = 0, UnknownCity = 1, BadCity = 2, NoIndex = 3 };

// The air-quality reply for a rated city: retData holds city, time, aqi, level and core, in
// that order, because the program reads them by position.
std::string AqiReply(const CityReport& city);

// The same shape with an empty retData.
std::string AqiErrorReply(AqiError error, std::string_view message);

// The health reply: `status` ("ok", "no_data", "stale") and what data is loaded.
std::string HealthReply(const DataSet& data, Standard standard, std::string_view loadError,
                        std::string_view status);

}  // namespace hazeboard::service
