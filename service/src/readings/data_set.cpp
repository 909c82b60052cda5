#include "readings/data_set.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "readings/readings_store.h"
#include "readings/station_set.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

DataSet::DataSet(const ReadingsFile& file, const BreakpointTable& table)
    : DataSet(std::span<const ReadingsFile* const>(std::array{&file}), table) {}

DataSet::DataSet(std::span<const ReadingsFile* const> files, const BreakpointTable& table) {
  ReadingsStore store(table, std::nullopt);
  std::vector<ReadingsStore::Change> changes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Names that sort as the files are given.
    std::string name = std::to_string(i);
    name.insert(0, 20 - name.size(), '0');
    changes.emplace_back(std::move(name), StoreFile(*files[i]));
  }
  *this = *store.Apply(std::move(changes), {});
}

const StationSet& DataSet::Stations() const {
  static const StationSet none;
  return stations_ != nullptr ? *stations_ : none;
}

const CityReport* DataSet::Find(std::string_view city) const {
  const auto it = byName_->find(city);
  return it == byName_->end() ? nullptr : &cities_[it->second];
}

const CityHistory* DataSet::HistoryOf(std::string_view city) const {
  const auto it = byName_->find(city);
  return it == byName_->end() ? nullptr : histories_[it->second].get();
}

std::optional<std::chrono::sys_seconds> DataSet::LatestUpTo(std::chrono::sys_seconds limit) const {
  if (histories_.empty()) return std::nullopt;
  if (latest_ <= limit) return latest_;
  std::optional<std::chrono::sys_seconds> latest;
  for (const auto& history : histories_) {
    if (const auto at = history->LatestUpTo(limit)) latest = std::max(latest.value_or(*at), *at);
  }
  return latest;
}

std::vector<CityHour> DataSet::HoursOf(const CityReport& city, std::chrono::sys_seconds first,
                                       std::chrono::sys_seconds last) const {
  std::vector<CityHour> hours;
  const CityHistory* history = HistoryOf(city.latest.city);
  if (history == nullptr) return hours;
  // Within what the city holds, so that no bound lies beyond the day arithmetic.
  first = std::max(first, history->Oldest());
  last = std::min(last, history->Latest());
  history->ForEachHour(first, last, [&hours](auto at, const DayBlock& block, std::size_t hour) {
    hours.push_back({at, block.Values(hour)});
  });
  return hours;
}

}  // namespace hazeboard::service
