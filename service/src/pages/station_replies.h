#pragma once

#include <span>
#include <string>

#include "index/breakpoints.h"
#include "pages/history_replies.h"
#include "pages/stale_mark.h"
#include "readings/station_set.h"

namespace hazeboard::service {

// /api/v1/stations: each station as the list gives it (code, name, city, lon, lat, control),
// then its latest hour in the columns of /api/v1/history and whether `stale` marks that hour
// old; null (an empty CSV cell) where either says nothing.
std::string StationsReply(std::span<const Station* const> stations, Standard standard,
                          ReplyFormat format, const StaleMark& stale);

// A degree value as short as it stays exact: 116.366, not 116.366000.
std::string DegreesText(double degrees);

}  // namespace hazeboard::service
