#include "pages/json_replies.h"

#include "index/grade.h"
#include "pages/station_health.h"
#include "text/json_text.h"

namespace hazeboard::service {

std::string AqiReply(const CityReport& city, bool sample) {
  const int aqi = city.quality.aqi.value_or(0);
  std::string out = R"({"errNum":0,"errMsg":"success","retData":{"city":)";
  out += JsonString(city.latest.city);
  std::string time = city.latest.time;
  if (sample) time += kSampleLabel;
  out += R"(,"time":)" + JsonString(time);
  out += R"(,"aqi":)" + std::to_string(aqi);
  out += R"(,"level":)" + JsonString(GradeOf(aqi).name);
  out += R"(,"core":)" + JsonString(city.quality.core);
  out += "}}";
  return out;
}

std::string AqiErrorReply(AqiError error, std::string_view message) {
  return R"({"errNum":)" + std::to_string(static_cast<int>(error)) + R"(,"errMsg":)" +
         JsonString(message) + R"(,"retData":{}})";
}

std::string HealthReply(const DataSet& data, Standard standard, std::string_view loadError,
                        std::string_view status) {
  std::string out = R"({"service":"hazeboard-service","status":)" + JsonString(status);
  out += R"(,"files":)";
  out += std::to_string(data.Files());
  out += R"(,"cities":)" + std::to_string(data.Cities().size());
  out += R"(,"rows":)" + std::to_string(data.Rows());
  out += R"(,"skipped_rows":)" + std::to_string(data.SkippedRows());
  out += R"(,"skipped_cells":)" + std::to_string(data.SkippedCells());
  out += R"(,"aqi_disagreements":)" + std::to_string(data.AqiDisagreements());
  out += R"(,"data_time":)";
  out += data.DataTime().empty() ? "null" : JsonString(data.DataTime());
  out += R"(,"city_hours":)" + std::to_string(data.HoursHeld());
  out += R"(,"oldest_time":)";
  out += data.OldestTime().empty() ? "null" : JsonString(data.OldestTime());
  out += R"(,"stations":)" + StationHealth(data.Stations());
  out += R"(,"sample":)";
  out += data.Sample() ? "true" : "false";
  out += R"(,"standard":)" + JsonString(StandardName(standard));
  out += R"(,"load_error":)";
  out += loadError.empty() ? "null" : JsonString(loadError);
  out += "}";
  return out;
}

}  // namespace hazeboard::service
