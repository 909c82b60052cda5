#include "start_line.h"

#include "readings/station_set.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string SampleNote(bool sample) { return sample ? " (sample data)" : ""; }

// A kind of hours, the cities' or the stations'.
std::string HoursPart(const DataSet& hours, std::string_view kind, std::string_view one,
                      std::string_view many, std::string_view hourName) {
  if (hours.Files() == 0) return std::string(kind) + ": none";
  return std::string(kind) + ": " + Count(hours.Files(), "file", "files") + ", " +
         Count(hours.Cities().size(), one, many) + ", " + Count(hours.Rows(), "row", "rows") +
         ", " + std::to_string(hours.SkippedRows()) + " skipped rows, " +
         std::to_string(hours.SkippedCells()) + " skipped cells, " +
         std::to_string(hours.AqiDisagreements()) + " AQI disagreements, " +
         std::to_string(hours.HoursHeld()) + " " + std::string(hourName) + " from " +
         hours.OldestTime() + ", data time " + hours.DataTime() + SampleNote(hours.Sample());
}

}  // namespace

std::string StartLineData(std::string_view dataPath, const DataSet& data,
                          std::string_view loadError) {
  const StationSet& stations = data.Stations();
  std::string line = std::string(dataPath) + ": ";
  if (data.Files() == 0 && !stations.Loaded()) {
    line += std::string(loadError) + ", watching for a usable file";
    return ValidUtf8(line);
  }
  if (!loadError.empty()) line += "skipped " + std::string(loadError) + "; ";
  line += HoursPart(data, "cities", "city", "cities", "city-hours") + "; ";
  line += HoursPart(stations.Hours(), "stations", "station", "stations", "station-hours") + "; ";
  const StationSet::ListCounts& lists = stations.Lists();
  line += "station list: ";
  line += lists.files == 0
              ? "none"
              : Count(lists.files, "file", "files") + ", " +
                    Count(stations.ListedCount(), "station", "stations") + SampleNote(lists.sample);
  return ValidUtf8(line);
}

}  // namespace hazeboard::service
