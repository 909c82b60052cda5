/*
 * Builds the history and daily API bodies, as JSON or CSV, from a subject and a table of rated
 * rows. Each public reply fills a Table whose first column is the time or the date, followed by
 * the rated columns, one row per hour or day. Reply then picks the format. JSON puts the subject's
 * fields first, then "standard", then the rows under the list name. CSV gets the subject and table
 * but not the standard.
 */
#include "pages/history_replies.h"

#include <vector>

#include "text/json_text.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

std::string Json(const ReplySubject& subject, Standard standard, std::string_view list,
                 const Table& table) {
  std::string out = "{";
  AppendJsonFields(out, subject.columns, subject.cells);
  // `list` is written between quotes without escaping, so it must be a plain key such as "hours"
  // or "days".
  out += R"(,"standard":)" + JsonString(StandardName(standard)) + ",\"" + std::string(list) + "\":";
  AppendJsonRows(out, table);
  out += '}';
  return out;
}

std::string Reply(const ReplySubject& subject, Standard standard, std::string_view list,
                  const Table& table, ReplyFormat format) {
  return format == ReplyFormat::Csv ? CsvTable(subject, table)
                                    : Json(subject, standard, list, table);
}

}  // namespace

// The city is always given as text, never null.
ReplySubject CitySubject(std::string_view city) { return {{"city"}, {Text(std::string(city))}}; }

// Name and city become JSON null where TextOrNull finds them empty; the code is always text.
ReplySubject StationSubject(const Station& station) {
  return {{"station", "name", "city"},
          {Text(station.code), TextOrNull(station.Name()), TextOrNull(station.City())}};
}

std::string HistoryReply(const ReplySubject& subject, Standard standard,
                         std::span<const RatedHour> hours, ReplyFormat format) {
  // An hour with no values still gives a row; RatedRow is left to fill its cells.
  Table table{RatedColumns("time", PollutantColumn), {}};
  for (const RatedHour& hour : hours) {
    table.rows.push_back(RatedRow(TimeText(hour.at), hour.values, hour.quality));
  }
  return Reply(subject, standard, "hours", table, format);
}

std::string DailyReply(const ReplySubject& subject, Standard standard,
                       std::span<const RatedDay> days, ReplyFormat format) {
  Table table{RatedColumns("date", DailyColumn), {}};
  for (const RatedDay& day : days) {
    table.rows.push_back(RatedRow(DateText(day.date), day.daily.values, day.daily.quality));
  }
  return Reply(subject, standard, "days", table, format);
}

// A bare object with only "error", without the subject or standard fields.
std::string ApiErrorReply(std::string_view why) { return R"({"error":)" + JsonString(why) + "}"; }

}  // namespace hazeboard::service
