/*
 * Writes the JSON bodies of the air-quality reply, its error form and the health reply by
 * appending text members in a fixed order. The air-quality reply always sends an errNum and
 * errMsg, and its retData is either filled or empty. The health reply nests a station object built
 * the same way. It uses HoursCounts for both the cities' and the stations' data sets, so the two
 * report the same counters under a different hours name.
 */
#include "pages/json_replies.h"

#include "index/grade.h"
#include "readings/station_set.h"
#include "text/json_text.h"

namespace hazeboard::service {

std::string AqiReply(const CityReport& city, bool sample) {
  // A city with no index is sent as AQI 0, with the level that GradeOf gives for 0.
  const int aqi = city.quality.aqi.value_or(0);
  std::string out = R"({"errNum":0,"errMsg":"success","retData":{"city":)";
  out += JsonString(city.latest.city);
  std::string time = city.latest.time;
  // The label is appended to the time text itself, so clients that read only the time still see
  // it.
  if (sample) time += kSampleLabel;
  out += R"(,"time":)" + JsonString(time);
  out += R"(,"aqi":)" + std::to_string(aqi);
  out += R"(,"level":)" + JsonString(GradeOf(aqi).name);
  out += R"(,"core":)" + JsonString(city.quality.core);
  out += "}}";
  return out;
}

std::string AqiErrorReply(AqiError error, std::string_view message) {
  // errNum is the enum's number, e.g. BadCity gives 2.
  return R"({"errNum":)" + std::to_string(static_cast<int>(error)) + R"(,"errMsg":)" +
         JsonString(message) + R"(,"retData":{}})";
}

namespace {

// The counts of one kind's hours, cities' or stations', as members of a JSON object.
std::string HoursCounts(const DataSet& data, std::string_view hoursName) {
  // Members only, with no braces, so the caller splices them into its own object after a comma. An
  // empty data time or oldest time becomes null rather than "".
  std::string out = R"("rows":)" + std::to_string(data.Rows());
  out += R"(,"skipped_rows":)" + std::to_string(data.SkippedRows());
  out += R"(,"skipped_cells":)" + std::to_string(data.SkippedCells());
  out += R"(,"aqi_disagreements":)" + std::to_string(data.AqiDisagreements());
  out += R"(,"data_time":)";
  out += data.DataTime().empty() ? "null" : JsonString(data.DataTime());
  out += ",\"" + std::string(hoursName) + "\":" + std::to_string(data.HoursHeld());
  out += R"(,"oldest_time":)";
  out += data.OldestTime().empty() ? "null" : JsonString(data.OldestTime());
  return out;
}

// The stations' part: their own status, the counts of their daily files as the cities' are
// given, and those of the station lists.
std::string StationHealth(const StationSet& stations, std::string_view status) {
  // The stations' hourly data is its own DataSet, keyed by station, so "with_hours" counts the
  // stations that have any hour, and "stations" counts every known one.
  const DataSet& data = stations.Hours();
  const StationSet::ListCounts& lists = stations.Lists();
  std::string out = R"({"status":)" + JsonString(status);
  out += R"(,"files":)" + std::to_string(data.Files());
  out += R"(,"stations":)" + std::to_string(stations.All().size());
  out += R"(,"with_hours":)" + std::to_string(data.Cities().size());
  out += "," + HoursCounts(data, "station_hours");
  out += R"(,"list_files":)" + std::to_string(lists.files);
  out += R"(,"listed":)" + std::to_string(stations.ListedCount());
  out += R"(,"list_rows":)" + std::to_string(lists.rows);
  out += R"(,"list_skipped_rows":)" + std::to_string(lists.skippedRows);
  out += R"(,"list_skipped_cells":)" + std::to_string(lists.skippedCells);
  out += R"(,"sample":)" + std::string(data.Sample() ? "true" : "false");
  out += R"(,"list_sample":)" + std::string(lists.sample ? "true" : "false");
  out += "}";
  return out;
}

}  // namespace

// `feed` is inserted without quoting or checks, so it must already be a JSON value; the default
// "null" gives "feed":null. An empty loadError becomes null.
std::string HealthReply(const DataSet& data, Standard standard, std::string_view loadError,
                        std::string_view status, std::string_view stationStatus,
                        std::string_view feed) {
  std::string out = R"({"service":"hazeboard-service","status":)" + JsonString(status);
  out += R"(,"files":)" + std::to_string(data.Files());
  out += R"(,"cities":)" + std::to_string(data.Cities().size());
  out += "," + HoursCounts(data, "city_hours");
  out += R"(,"stations":)" + StationHealth(data.Stations(), stationStatus);
  out += R"(,"sample":)";
  out += data.Sample() ? "true" : "false";
  out += R"(,"standard":)" + JsonString(StandardName(standard));
  out += R"(,"load_error":)";
  out += loadError.empty() ? "null" : JsonString(loadError);
  out += R"(,"feed":)" + std::string(feed) + "}";
  return out;
}

}  // namespace hazeboard::service
