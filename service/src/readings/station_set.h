#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "readings/city_rating.h"
#include "readings/station_list.h"

namespace hazeboard::service {

class DataSet;

// One monitoring station: what the list says of it, and its latest rated hour.
struct Station {
  std::string code;
  const StationEntry* listed = nullptr;  // nullptr: not in the station list
  const CityReport* report = nullptr;    // nullptr: no hour held

  std::string_view Name() const { return listed != nullptr ? listed->name : std::string_view{}; }
  std::string_view City() const { return listed != nullptr ? listed->city : std::string_view{}; }
};

// The stations: their hours (a data set of its own, named by code, rated as cities are) and
// the merged station lists. Immutable once made; shared by the data sets until either changes.
class StationSet {
 public:
  struct ListCounts {
    std::size_t files = 0;
    std::size_t rows = 0;
    std::size_t skippedRows = 0;
    std::size_t skippedCells = 0;
    bool sample = false;
  };

  StationSet();
  StationSet(const StationSet&) = delete;
  StationSet& operator=(const StationSet&) = delete;
  ~StationSet();

  // `listed` by code, each code once.
  static std::shared_ptr<const StationSet> Make(std::shared_ptr<const DataSet> hours,
                                                std::vector<StationEntry> listed,
                                                ListCounts counts);

  const std::vector<Station>& All() const { return stations_; }  // by code
  const Station* Find(std::string_view code) const;
  std::vector<const Station*> OfCity(std::string_view city) const;  // by code
  bool NamesCity(std::string_view city) const { return byCity_.contains(city); }
  const DataSet& Hours() const { return *hours_; }
  std::size_t ListedCount() const { return listed_.size(); }
  // Whether a station file or list is held: the station routes have something to serve.
  bool Loaded() const;
  const ListCounts& Lists() const { return lists_; }
  // Whether what a station's page shows is made up: its hours or its list entry.
  bool Sample() const;

 private:
  std::shared_ptr<const DataSet> hours_;
  std::vector<StationEntry> listed_;
  std::vector<Station> stations_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> byCity_;  // indices of stations_
  ListCounts lists_;
};

}  // namespace hazeboard::service
