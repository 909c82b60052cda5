#pragma once

#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// errNum values of the air-quality reply.
enum class AqiError { None = 0, UnknownCity = 1, BadCity = 2, NoIndex = 3 };

// Follows the time of a reply over sample data: the program shows the values as they come, so
// a made-up reading says what it is where the user reads it.
inline constexpr std::string_view kSampleLabel = "（样例数据）";

// The air-quality reply for a rated city: retData holds city, time, aqi, level and core, in
// that order, because the program reads them by position. Over sample data the time carries
// kSampleLabel.
std::string AqiReply(const CityReport& city, bool sample);

// The same shape with an empty retData.
std::string AqiErrorReply(AqiError error, std::string_view message);

// The health reply: `status` ("ok", "no_data", "stale") and what data is loaded, with the
// stations' counts and `stationStatus` nested, and `feed`, a JSON value, as it is.
std::string HealthReply(const DataSet& data, Standard standard, std::string_view loadError,
                        std::string_view status, std::string_view stationStatus,
                        std::string_view feed = "null");

}  // namespace hazeboard::service
