#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/breakpoints.h"
#include "readings/data_set.h"
#include "readings/kind_files.h"
#include "readings/readings_store.h"
#include "readings/station_set.h"

namespace hazeboard::service {

// The cities' and the stations' hours in a store each, with the station lists beside them:
// each file goes where its kind says, and a file that changes kind leaves the other. Both
// kinds follow the same rules; a change of one kind shares all of the other, and a kind none
// of whose files is left keeps its last good data.
class NetworkStore {
 public:
  using Change = ReadingsStore::Change;

  NetworkStore(const BreakpointTable& table, std::optional<std::chrono::days> keep);

  std::shared_ptr<const DataSet> Apply(std::vector<Change> changes,
                                       std::chrono::system_clock::time_point loadedAt);
  const std::shared_ptr<const DataSet>& Current() const { return current_; }
  std::size_t FileCount() const;
  // Whether the last Apply moved either store's cutoff back (see ReadingsStore).
  bool CutoffMovedBack() const { return movedBack_; }

 private:
  void MergeLists();

  KindFiles cityFiles_;
  KindFiles stationFiles_;
  KindFiles listFiles_;
  ReadingsStore cities_;
  ReadingsStore stations_;
  std::map<std::string, StationList> lists_;  // by file name
  std::map<std::string, FileKind> kinds_;     // of every file held
  // The last good station hours and merged lists, each kept while no file of its kind is left.
  std::shared_ptr<const DataSet> stationHours_ = stations_.Current();
  std::vector<StationEntry> listed_;
  StationSet::ListCounts listCounts_;
  std::shared_ptr<const StationSet> stationSet_ = std::make_shared<const StationSet>();
  std::shared_ptr<const DataSet> current_ = std::make_shared<const DataSet>();
  bool movedBack_ = false;
};

}  // namespace hazeboard::service
