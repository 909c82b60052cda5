#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/air_quality.h"
#include "index/breakpoints.h"
#include "readings/city_hour.h"
#include "readings/readings_csv.h"

namespace hazeboard::service {

inline constexpr std::size_t kHoursPerDay = 24;

// What the service knows about one city, rated at its latest hour.
struct CityReport {
  CityReading latest;
  AirQuality quality;
  // The AQI of each of the 24 hours ending at the latest one, oldest first; nullopt where
  // that hour has no reading or no index.
  std::array<std::optional<int>, kHoursPerDay> lastDay;
};

// The loaded readings files, merged and rated; immutable once built and shared between
// requests.
class DataSet {
 public:
  DataSet() = default;
  DataSet(const ReadingsFile& file, const BreakpointTable& table);
  // Of two rows for the same city and hour the one from the later file counts.
  DataSet(std::span<const ReadingsFile* const> files, const BreakpointTable& table);

  const CityReport* Find(std::string_view city) const;
  // The city's hours that hold a reading, in time order, from `first` to `last` inclusive.
  std::vector<CityHour> HoursOf(const CityReport& city, std::chrono::sys_seconds first,
                                std::chrono::sys_seconds last) const;
  const std::vector<CityReport>& Cities() const { return cities_; }  // in order of first row
  std::size_t Rows() const { return rows_; }
  std::size_t SkippedRows() const { return skippedRows_; }
  std::size_t SkippedCells() const { return skippedCells_; }
  // City-hours whose published index differs from the one the service computes.
  std::size_t AqiDisagreements() const { return aqiDisagreements_; }
  std::size_t Files() const { return files_; }
  const std::string& DataTime() const { return dataTime_; }  // latest time in the data, or ""
  bool Sample() const { return sample_; }                    // any file was sample data

  // When the files were read; set by whoever builds the data set.
  std::chrono::system_clock::time_point loadedAt{};

 private:
  std::vector<CityReport> cities_;
  std::vector<std::vector<CityHour>> hours_;  // per city, as cities_, in time order
  std::map<std::string, std::size_t, std::less<>> byName_;
  std::size_t rows_ = 0;
  std::size_t skippedRows_ = 0;
  std::size_t skippedCells_ = 0;
  std::size_t aqiDisagreements_ = 0;
  std::size_t files_ = 0;
  std::string dataTime_;
  bool sample_ = false;
};

}  // namespace hazeboard::service
