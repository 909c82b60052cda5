/*
 * Writes the stations' part of the health reply as one JSON object. Hour counts come from the
 * station set's data set, and list counts come from its lists. Empty data and oldest times are
 * written as null rather than as empty strings, and every count is written unquoted.
 */
#include "pages/station_health.h"

#include "readings/data_set.h"
#include "text/json_text.h"

namespace hazeboard::service {

std::string StationHealth(const StationSet& stations) {
  const DataSet& data = stations.Hours();
  const StationSet::ListCounts& lists = stations.Lists();
  std::string out = R"({"files":)" + std::to_string(data.Files());
  out += R"(,"stations":)" + std::to_string(stations.All().size());
  out += R"(,"with_hours":)" + std::to_string(data.Cities().size());
  out += R"(,"rows":)" + std::to_string(data.Rows());
  out += R"(,"skipped_rows":)" + std::to_string(data.SkippedRows());
  out += R"(,"skipped_cells":)" + std::to_string(data.SkippedCells());
  out += R"(,"aqi_disagreements":)" + std::to_string(data.AqiDisagreements());
  out += R"(,"data_time":)";
  out += data.DataTime().empty() ? "null" : JsonString(data.DataTime());
  out += R"(,"station_hours":)" + std::to_string(data.HoursHeld());
  out += R"(,"oldest_time":)";
  out += data.OldestTime().empty() ? "null" : JsonString(data.OldestTime());
  out += R"(,"list_files":)" + std::to_string(lists.files);
  // The listed count comes from the station set itself, not from the list counts.
  out += R"(,"listed":)" + std::to_string(stations.ListedCount());
  out += R"(,"list_rows":)" + std::to_string(lists.rows);
  out += R"(,"list_skipped_rows":)" + std::to_string(lists.skippedRows);
  out += R"(,"list_skipped_cells":)" + std::to_string(lists.skippedCells);
  out += "}";
  return out;
}

}  // namespace hazeboard::service
