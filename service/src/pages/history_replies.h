#pragma once

#include <span>
#include <string>
#include <string_view>

#include "history/rated_history.h"
#include "index/breakpoints.h"

namespace hazeboard::service {

enum class ReplyFormat { Json, Csv };

// /api/v1/history: the city's hours, each with its index, grade, primary pollutants and every
// concentration with its sub-index; nulls (empty CSV cells) where an hour has none.
std::string HistoryReply(std::string_view city, Standard standard, std::span<const RatedHour> hours,
                         ReplyFormat format);

// /api/v1/daily: the same for the city's days and their daily values.
std::string DailyReply(std::string_view city, Standard standard, std::span<const RatedDay> days,
                       ReplyFormat format);

// The body of a refused API request: {"error": why}.
std::string ApiErrorReply(std::string_view why);

}  // namespace hazeboard::service
