#pragma once

#include <string>
#include <string_view>

#include "readings/data_set.h"

namespace hazeboard::service {

// What the one line the service writes at start says of its data: for each kind (cities,
// stations, station list) what it holds, or why nothing could be used. Valid UTF-8, whatever
// the path and the files' names are.
std::string StartLineData(std::string_view dataPath, const DataSet& data,
                          std::string_view loadError);

}  // namespace hazeboard::service
