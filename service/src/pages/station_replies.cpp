#include "pages/station_replies.h"

#include <charconv>
#include <vector>

#include "text/json_text.h"

namespace hazeboard::service {

std::string DegreesText(double degrees) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, degrees).ptr;
  return std::string(buffer, end);
}

std::string StationsReply(std::span<const Station* const> stations, Standard standard,
                          ReplyFormat format, const StaleMark& stale) {
  Table table{{"code", "name", "city", "lon", "lat", "control"}, {}};
  for (std::string& column : RatedColumns("time", PollutantColumn)) {
    table.columns.push_back(std::move(column));
  }
  table.columns.emplace_back("stale");
  for (const Station* station : stations) {
    const StationEntry* listed = station->listed;
    const auto& position = listed != nullptr ? listed->position : std::nullopt;
    Row row{Text(station->code),
            TextOrNull(station->Name()),
            TextOrNull(station->City()),
            position ? Literal(DegreesText(position->lon)) : Cell{},
            position ? Literal(DegreesText(position->lat)) : Cell{},
            listed != nullptr ? Literal(listed->control ? "true" : "false") : Cell{}};
    Row hour = station->report != nullptr
                   ? RatedRow(station->report->latest.time, station->report->latest.values,
                              station->report->quality)
                   : RatedRow({}, std::nullopt, {});
    if (station->report == nullptr) hour.front() = {};
    row.insert(row.end(), hour.begin(), hour.end());
    row.push_back(station->report != nullptr
                      ? Literal(stale.Stale(station->report) ? "true" : "false")
                      : Cell{});
    table.rows.push_back(std::move(row));
  }
  if (format == ReplyFormat::Csv) return CsvTable({}, table);
  std::string out = R"({"standard":)" + JsonString(StandardName(standard)) + R"(,"stations":)";
  AppendJsonRows(out, table);
  out += '}';
  return out;
}

}  // namespace hazeboard::service
