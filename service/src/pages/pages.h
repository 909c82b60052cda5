#pragma once

#include <string>
#include <string_view>

#include "index/breakpoints.h"
#include "readings/data_set.h"
#include "text/form_value.h"

namespace hazeboard::service {

// The program sends its code and version run together as `qq`, e.g. "PM2.51.0.20150424".
inline constexpr std::string_view kProgramCode = "PM2.5";

enum class UpdateVerdict { UpToDate, Available, Unknown };

// Compares dotted numeric versions ("1.0.20150424"); Unknown when either is not one.
UpdateVerdict CheckForUpdate(std::string_view installed, std::string_view latest);

// The update page for the program's `qq` value (Found or Missing; Malformed is refused earlier).
std::string UpdatePage(const FormValue& qq, std::string_view latestVersion);

// The backup query page: every city's rating, sortable and filterable, with inline CSS/JS.
std::string CityTablePage(const DataSet& data, Standard standard);

}  // namespace hazeboard::service
