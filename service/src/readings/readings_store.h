#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/breakpoints.h"
#include "readings/data_set.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

// Every held city-hour, merged from the files in the order of their names (a later file's row
// wins). A change merges only the days the changed files hold and rates only the hours it
// touches; the result is a new data set that shares everything else with the one before.
class ReadingsStore {
 public:
  // A file's new contents, or nullopt when it is gone.
  using Change = std::pair<std::string, std::optional<StoredFile>>;

  // `keep`: hours more than this before the latest hour are dropped; nullopt keeps them all.
  ReadingsStore(const BreakpointTable& table, std::optional<std::chrono::days> keep);

  std::shared_ptr<const DataSet> Apply(std::vector<Change> changes,
                                       std::chrono::system_clock::time_point loadedAt);
  const std::shared_ptr<const DataSet>& Current() const { return current_; }
  std::size_t FileCount() const { return files_.size(); }
  // Whether the last Apply moved the cutoff back: the hours dropped before are gone from the
  // store, and only reading the files again gives them back.
  bool CutoffMovedBack() const { return movedBack_; }

 private:
  using CityDays = std::map<std::string, std::vector<std::int32_t>, std::less<>>;
  struct Merged {
    std::shared_ptr<const CityHistory> history;
    std::size_t disagreements = 0;
    bool rerate = false;                     // an hour changed, so its report is made again
    std::chrono::sys_seconds changedFrom{};  // the first hour that did
  };

  void Forget(const std::string& name, CityDays& touched);
  void Take(std::string name, StoredFile file, CityDays& touched);
  void Trim(CityDays& touched, std::chrono::sys_seconds horizon);
  std::shared_ptr<const DayBlock> MergeDay(std::string_view city, std::int32_t day,
                                           std::size_t& hint) const;
  static bool PutDay(std::vector<DayEntry>& days, std::int32_t day,
                     std::shared_ptr<const DayBlock> block, std::size_t& hours,
                     std::optional<std::chrono::sys_seconds>& first,
                     std::chrono::sys_seconds& last);
  std::optional<Merged> MergeCity(std::string_view city, std::vector<std::int32_t>& days) const;
  std::shared_ptr<const DataSet> Assemble(std::map<std::string, Merged, std::less<>> merged,
                                          std::chrono::system_clock::time_point loadedAt) const;

  const BreakpointTable& table_;
  const std::optional<std::chrono::days> keep_;
  std::map<std::string, StoredFile> files_;
  // For each day, the files that hold it, by name.
  std::map<std::int32_t, std::map<std::string_view, StoredFile*>> filesOfDay_;
  std::chrono::sys_seconds cutoff_ = std::chrono::sys_seconds::min();
  bool movedBack_ = false;
  std::shared_ptr<const DataSet> current_ = std::make_shared<const DataSet>();
};

}  // namespace hazeboard::service
