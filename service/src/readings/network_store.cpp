#include "readings/network_store.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace hazeboard::service {

NetworkStore::NetworkStore(const BreakpointTable& table, std::optional<std::chrono::days> keep)
    : cities_(table, keep), stations_(table, keep) {}

std::size_t NetworkStore::FileCount() const {
  return cities_.FileCount() + stations_.FileCount() + lists_.size();
}

std::shared_ptr<const DataSet> NetworkStore::Apply(std::vector<Change> changes,
                                                   std::chrono::system_clock::time_point loadedAt) {
  std::vector<Change> cityChanges;
  std::vector<Change> stationChanges;
  std::vector<Change> listChanges;
  const auto of = [&](FileKind kind) -> std::vector<Change>& {
    switch (kind) {
      case FileKind::Cities:
        return cityChanges;
      case FileKind::Stations:
        return stationChanges;
      case FileKind::StationList:
        break;
    }
    return listChanges;
  };
  // Kinds that lost a file by its turning into another kind: that kind's data goes with it,
  // even with no file of the kind left; only removed files leave the last good data.
  std::set<FileKind> turned;
  for (auto& [name, file] : changes) {
    const auto held = kinds_.find(name);
    if (held != kinds_.end() && (!file || file->kind != held->second)) {
      if (file) turned.insert(held->second);
      of(held->second).emplace_back(name, std::nullopt);
      kinds_.erase(held);
    }
    if (!file) continue;
    kinds_[name] = file->kind;
    of(file->kind).emplace_back(std::move(name), std::move(file));
  }
  // Each kind's sample files step aside while a real file of the kind is held.
  cityChanges = cityFiles_.Apply(std::move(cityChanges));
  stationChanges = stationFiles_.Apply(std::move(stationChanges));
  listChanges = listFiles_.Apply(std::move(listChanges));
  const bool listChanged = !listChanges.empty();
  for (auto& [name, file] : listChanges) {
    if (file) {
      lists_.insert_or_assign(std::move(name), std::move(file->stationList));
    } else {
      lists_.erase(name);
    }
  }

  movedBack_ = false;
  if (!cityChanges.empty()) {
    cities_.Apply(std::move(cityChanges), loadedAt);
    movedBack_ = cities_.CutoffMovedBack();
  }
  // A kind whose every file went keeps its last good data, as the whole set does when no
  // file is left: a feed's clean-up of one kind never empties what the other one serves, nor
  // the station files' hours the lists' names and positions, or the other way round.
  bool stationsChanged = false;
  if (!stationChanges.empty()) {
    stations_.Apply(std::move(stationChanges), loadedAt);
    movedBack_ = movedBack_ || stations_.CutoffMovedBack();
    if (stations_.FileCount() > 0 || turned.contains(FileKind::Stations)) {
      stationHours_ = stations_.Current();
      stationsChanged = true;
    }
  }
  if (listChanged && (!lists_.empty() || turned.contains(FileKind::StationList))) {
    MergeLists();
    stationsChanged = true;
  }
  if (stationsChanged) stationSet_ = StationSet::Make(stationHours_, listed_, listCounts_);
  const bool cityData = cities_.FileCount() > 0 || turned.contains(FileKind::Cities);
  auto next = std::make_shared<DataSet>(cityData ? *cities_.Current() : *current_);
  next->stations_ = stationSet_;
  // Last-Modified is this time to the second, never ahead of the clock: a later load within
  // the same second is marked instead, so that a date naming that second validates neither.
  // A clock set back keeps the time of the load before.
  const auto before = current_->loadedAt;
  if (before != std::chrono::system_clock::time_point{}) {
    loadedAt = std::max(loadedAt, before);
    next->secondShared = std::chrono::floor<std::chrono::seconds>(loadedAt) ==
                         std::chrono::floor<std::chrono::seconds>(before);
  }
  next->loadedAt = loadedAt;
  current_ = std::move(next);
  return current_;
}

// The lists merged in file-name order, a later file's entry for a code winning.
void NetworkStore::MergeLists() {
  std::map<std::string, const StationEntry*> byCode;
  StationSet::ListCounts counts;
  for (const auto& [name, list] : lists_) {
    ++counts.files;
    counts.rows += list.readRows;
    counts.skippedRows += list.skippedRows;
    counts.skippedCells += list.skippedCells;
    counts.sample = counts.sample || list.sample;
    for (const StationEntry& entry : list.stations) byCode[entry.code] = &entry;
  }
  listed_.clear();
  listed_.reserve(byCode.size());
  for (const auto& [code, entry] : byCode) listed_.push_back(*entry);
  listCounts_ = counts;
}

}  // namespace hazeboard::service
