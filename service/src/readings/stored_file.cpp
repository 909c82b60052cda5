#include "readings/stored_file.h"

#include <algorithm>
#include <map>
#include <memory>

namespace hazeboard::service {
namespace {

bool DayBefore(const DayEntry& entry, std::int32_t day) { return entry.day < day; }

}  // namespace

const StoredFile::City* StoredFile::Find(std::string_view name) const {
  const auto it =
      std::lower_bound(cities.begin(), cities.end(), name,
                       [](const City& city, std::string_view n) { return city.name < n; });
  return it == cities.end() || it->name != name ? nullptr : &*it;
}

const DayEntry* StoredFile::Day(std::string_view city, std::int32_t day) const {
  const City* found = Find(city);
  if (found == nullptr) return nullptr;
  const auto it = std::lower_bound(found->days.begin(), found->days.end(), day, DayBefore);
  return it == found->days.end() || it->day != day ? nullptr : &*it;
}

void StoredFile::DropBefore(std::int32_t day) {
  for (City& city : cities) {
    const auto end = std::lower_bound(city.days.begin(), city.days.end(), day, DayBefore);
    city.days.erase(city.days.begin(), end);
  }
}

StoredFile StoreFile(const ReadingsFile& file) {
  StoredFile stored;
  stored.sample = file.sample;
  stored.readRows = file.readRows;
  stored.skippedRows = file.skippedRows;
  stored.skippedCells = file.skippedCells;

  std::map<std::string_view, std::map<std::int32_t, DayBlock>> byCity;
  std::vector<std::string_view> order;
  for (const CityReading& row : file.rows) {
    auto [city, added] = byCity.try_emplace(row.city);
    if (added) order.push_back(row.city);
    city->second[DayOf(row.at)].Set(HourOfDay(row.at), row.values, row.publishedAqi);
    stored.latest = std::max(stored.latest, row.at);
  }
  for (auto& [name, days] : byCity) {
    StoredFile::City& city = stored.cities.emplace_back();
    city.name = name;
    for (auto& [day, block] : days) {
      city.days.push_back({day, std::make_shared<const DayBlock>(std::move(block))});
    }
  }
  for (const std::string_view name : order) {
    stored.cityOrder.push_back(
        static_cast<std::uint32_t>(stored.Find(name) - stored.cities.data()));
  }
  return stored;
}

}  // namespace hazeboard::service
