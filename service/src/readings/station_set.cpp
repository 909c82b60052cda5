#include "readings/station_set.h"

#include <algorithm>
#include <utility>

#include "readings/data_set.h"

namespace hazeboard::service {

StationSet::StationSet() : hours_(std::make_shared<const DataSet>()) {}

StationSet::~StationSet() = default;

bool StationSet::Loaded() const { return hours_->Files() > 0 || lists_.files > 0; }

bool StationSet::Sample() const { return hours_->Sample() || lists_.sample; }

std::shared_ptr<const StationSet> StationSet::Make(std::shared_ptr<const DataSet> hours,
                                                   std::vector<StationEntry> listed,
                                                   ListCounts counts) {
  auto set = std::make_shared<StationSet>();
  set->hours_ = std::move(hours);
  set->listed_ = std::move(listed);
  set->lists_ = counts;
  // Both are by code: walk them side by side.
  std::vector<const CityReport*> held;
  for (const CityReport& report : set->hours_->Cities()) held.push_back(&report);
  std::sort(held.begin(), held.end(), [](const CityReport* a, const CityReport* b) {
    return a->latest.city < b->latest.city;
  });
  auto entry = set->listed_.begin();
  auto report = held.begin();
  while (entry != set->listed_.end() || report != held.end()) {
    Station station;
    if (report == held.end() ||
        (entry != set->listed_.end() && entry->code < (*report)->latest.city)) {
      station = {entry->code, &*entry, nullptr};
      ++entry;
    } else if (entry == set->listed_.end() || (*report)->latest.city < entry->code) {
      station = {(*report)->latest.city, nullptr, *report};
      ++report;
    } else {
      station = {entry->code, &*entry, *report};
      ++entry;
      ++report;
    }
    if (!station.City().empty()) {
      set->byCity_[std::string(station.City())].push_back(set->stations_.size());
    }
    set->stations_.push_back(std::move(station));
  }
  return set;
}

const Station* StationSet::Find(std::string_view code) const {
  const auto it = std::lower_bound(stations_.begin(), stations_.end(), code,
                                   [](const Station& s, std::string_view c) { return s.code < c; });
  return it != stations_.end() && it->code == code ? &*it : nullptr;
}

std::vector<const Station*> StationSet::OfCity(std::string_view city) const {
  std::vector<const Station*> found;
  if (const auto it = byCity_.find(city); it != byCity_.end()) {
    for (const std::size_t i : it->second) found.push_back(&stations_[i]);
  }
  return found;
}

}  // namespace hazeboard::service
