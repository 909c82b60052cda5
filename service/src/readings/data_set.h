#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/breakpoints.h"
#include "readings/city_history.h"
#include "readings/city_hour.h"
#include "readings/city_rating.h"
#include "readings/readings_csv.h"

namespace hazeboard::service {

class StationSet;

// The loaded readings files, merged and rated; immutable once built and shared between
// requests. Built by ReadingsStore, which shares what did not change with the data set before.
class DataSet {
 public:
  DataSet() = default;
  DataSet(const ReadingsFile& file, const BreakpointTable& table);
  // Of two rows for the same city and hour the one from the later file counts.
  DataSet(std::span<const ReadingsFile* const> files, const BreakpointTable& table);

  const CityReport* Find(std::string_view city) const;
  const std::vector<CityReport>& Cities() const { return cities_; }  // in order of first row
  // The city's hours that hold a reading, in time order, from `first` to `last` inclusive.
  std::vector<CityHour> HoursOf(const CityReport& city, std::chrono::sys_seconds first,
                                std::chrono::sys_seconds last) const;
  // The city's held hours; nullptr for a city the data set does not hold.
  const CityHistory* HistoryOf(std::string_view city) const;
  std::size_t Rows() const { return rows_; }
  std::size_t SkippedRows() const { return skippedRows_; }
  std::size_t SkippedCells() const { return skippedCells_; }
  // City-hours whose published index differs from the one the service computes.
  std::size_t AqiDisagreements() const { return aqiDisagreements_; }
  std::size_t Files() const { return files_; }
  const std::string& DataTime() const { return dataTime_; }    // latest time in the data, or ""
  std::chrono::sys_seconds Latest() const { return latest_; }  // the same; only with Files()
  // The latest held hour no later than `limit`; nullopt when there is none.
  std::optional<std::chrono::sys_seconds> LatestUpTo(std::chrono::sys_seconds limit) const;
  const std::string& OldestTime() const { return oldestTime_; }  // earliest held, or ""
  std::size_t HoursHeld() const { return hoursHeld_; }           // city-hours in memory
  bool Sample() const { return sample_; }                        // the files served are sample data
  // The monitoring stations, read from their own files beside the cities'.
  const StationSet& Stations() const;

  // When the files were read; set by whoever builds the data set.
  std::chrono::system_clock::time_point loadedAt{};
  // Another data set was loaded before this one within the same second of `loadedAt`, so a
  // date naming that second cannot tell them apart.
  bool secondShared = false;

 private:
  friend class ReadingsStore;
  friend class NetworkStore;
  using NameIndex = std::map<std::string, std::size_t, std::less<>>;

  // Side by side, one entry per city.
  std::vector<CityReport> cities_;
  std::vector<std::shared_ptr<const CityHistory>> histories_;
  std::vector<std::size_t> disagreements_;
  std::shared_ptr<const NameIndex> byName_ = std::make_shared<const NameIndex>();

  std::size_t rows_ = 0;
  std::size_t skippedRows_ = 0;
  std::size_t skippedCells_ = 0;
  std::size_t aqiDisagreements_ = 0;
  std::size_t files_ = 0;
  std::size_t hoursHeld_ = 0;
  std::string dataTime_;
  std::chrono::sys_seconds latest_{};
  std::string oldestTime_;
  bool sample_ = false;
  std::shared_ptr<const StationSet> stations_;  // nullptr: none
};

}  // namespace hazeboard::service
