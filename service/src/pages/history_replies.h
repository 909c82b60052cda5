#pragma once

#include <span>
#include <string>
#include <string_view>

#include "history/rated_history.h"
#include "index/breakpoints.h"
#include "pages/reply_table.h"
#include "readings/station_set.h"

namespace hazeboard::service {

enum class ReplyFormat { Json, Csv };

// A city's reply names the city; a station's its code, name and city (null where unknown).
ReplySubject CitySubject(std::string_view city);
ReplySubject StationSubject(const Station& station);

// /api/v1/history: the hours, each with its index, grade, primary pollutants and every
// concentration with its sub-index; nulls (empty CSV cells) where an hour has none.
std::string HistoryReply(const ReplySubject& subject, Standard standard,
                         std::span<const RatedHour> hours, ReplyFormat format);

// /api/v1/daily: the same for the days and their daily values.
std::string DailyReply(const ReplySubject& subject, Standard standard,
                       std::span<const RatedDay> days, ReplyFormat format);

// The body of a refused API request: {"error": why}.
std::string ApiErrorReply(std::string_view why);

}  // namespace hazeboard::service
