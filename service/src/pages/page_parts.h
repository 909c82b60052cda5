#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "index/air_quality.h"
#include "index/pollutant.h"
#include "readings/data_set.h"

namespace hazeboard::service {

inline constexpr std::string_view kNotAvailable = "—";

// The doctype, head (viewport, inline style) and the opening of the body.
void AppendPageStart(std::string& out, std::string_view title);

// The banner of a page, or of a part of one, that shows sample data; nothing when `sample` is
// false.
void AppendSampleBanner(std::string& out, bool sample);

// "background:...;color:..." in the colours of the grade of `aqi`.
std::string GradeStyle(int aqi);

// A table cell in the grade's colour, naming it.
void AppendGradeCell(std::string& out, int aqi);

// A pollutant's cell: the hour's value and its sub-index, or a dash.
void AppendPollutantCell(std::string& out, const std::optional<HourValues>& values,
                         const AirQuality& quality, Pollutant p);

// The address of a city's page, its name percent-encoded.
std::string CityPageAddress(std::string_view city);

}  // namespace hazeboard::service
