#include "readings/stored_file.h"

#include <algorithm>
#include <memory>

namespace hazeboard::service {

std::string_view FileKindLabel(FileKind kind) {
  switch (kind) {
    case FileKind::Cities:
      return "cities";
    case FileKind::Stations:
      return "stations";
    case FileKind::StationList:
      return "station_list";
  }
  return "";
}
namespace {

bool DayBefore(const DayEntry& entry, std::int32_t day) { return entry.day < day; }

}  // namespace

const StoredFile::City* StoredFile::Find(std::string_view name, std::size_t* hint) const {
  if (hint != nullptr && *hint < cities.size() && NameOf(cities[*hint]) == name) {
    return &cities[*hint];
  }
  const auto it =
      std::lower_bound(cities.begin(), cities.end(), name,
                       [this](const City& city, std::string_view n) { return NameOf(city) < n; });
  if (it == cities.end() || NameOf(*it) != name) return nullptr;
  if (hint != nullptr) *hint = static_cast<std::size_t>(it - cities.begin());
  return &*it;
}

const DayEntry* StoredFile::Day(std::string_view city, std::int32_t day, std::size_t* hint) const {
  const City* found = Find(city, hint);
  if (found == nullptr) return nullptr;
  const auto held = DaysOf(*found);
  const auto it = std::lower_bound(held.begin(), held.end(), day, DayBefore);
  return it == held.end() || it->day != day ? nullptr : &*it;
}

std::chrono::sys_seconds StoredFile::LatestUpTo(std::chrono::sys_seconds limit) const {
  if (latest <= limit) return latest;
  auto found = std::chrono::sys_seconds::min();
  const std::int32_t lastDay = DayOf(limit);
  for (const City& city : cities) {
    const auto held = DaysOf(city);
    auto it =
        std::upper_bound(held.begin(), held.end(), lastDay,
                         [](std::int32_t day, const DayEntry& entry) { return day < entry.day; });
    for (bool seen = false; !seen && it != held.begin();) {
      --it;
      for (std::size_t hour = kHoursPerDay; hour-- > 0;) {
        const auto at = HourAt(it->day, hour);
        if (at > limit || !it->block->Has(hour)) continue;
        found = std::max(found, at);
        seen = true;
        break;
      }
    }
  }
  return found;
}

void StoredFile::DropBefore(std::int32_t day) {
  std::vector<DayEntry> kept;
  for (City& city : cities) {
    const auto held = DaysOf(city);
    const auto from = std::lower_bound(held.begin(), held.end(), day, DayBefore);
    city.daysAt = static_cast<std::uint32_t>(kept.size());
    kept.insert(kept.end(), from, held.end());
    city.daysEnd = static_cast<std::uint32_t>(kept.size());
  }
  days = std::move(kept);
}

StoredFileBuilder::Days& StoredFileBuilder::CityDays(std::string_view city) {
  if (lastCity_ == nullptr || city != lastName_) {
    auto found = cities_.find(city);
    if (found == cities_.end()) {
      found = cities_.emplace(std::string(city), Days{}).first;
      order_.push_back(found->first);
    }
    lastCity_ = &found->second;
    lastName_ = found->first;
    lastBlock_ = nullptr;
  }
  return *lastCity_;
}

std::shared_ptr<DayBlock>& StoredFileBuilder::DayIn(Days& days, std::int32_t day) {
  auto it = days.end();
  if (days.empty() || days.back().first < day) {
    it = days.emplace(it, day, nullptr);
  } else {
    it = std::lower_bound(days.begin(), days.end(), day,
                          [](const auto& entry, std::int32_t d) { return entry.first < d; });
    if (it->first != day) it = days.emplace(it, day, nullptr);
  }
  return it->second;
}

void StoredFileBuilder::Set(std::string_view city, std::chrono::sys_seconds at,
                            const HourValues& values, std::optional<int> publishedAqi) {
  Days& days = CityDays(city);
  const std::int32_t day = DayOf(at);
  if (lastBlock_ == nullptr || day != lastDay_) {
    auto& block = DayIn(days, day);
    if (!block) block = std::make_shared<DayBlock>();
    lastBlock_ = block.get();
    lastDay_ = day;
  }
  lastBlock_->Set(HourOfDay(at), values, publishedAqi);
}

void StoredFileBuilder::Put(std::string_view city, std::int32_t day,
                            std::shared_ptr<DayBlock> block) {
  DayIn(CityDays(city), day) = std::move(block);
  lastBlock_ = nullptr;
}

StoredFile StoredFileBuilder::Finish(const ReadingsFile& file) {
  StoredFile stored;
  stored.sample = file.sample;
  stored.readRows = file.readRows;
  stored.skippedRows = file.skippedRows;
  stored.skippedCells = file.skippedCells;
  stored.cities.reserve(cities_.size());
  for (auto& [name, days] : cities_) {
    StoredFile::City& city = stored.cities.emplace_back();
    city.nameAt = static_cast<std::uint32_t>(stored.names.size());
    city.nameSize = static_cast<std::uint32_t>(name.size());
    stored.names += name;
    city.daysAt = static_cast<std::uint32_t>(stored.days.size());
    for (auto& [day, block] : days) {
      std::shared_ptr<const DayBlock> shared = std::move(block);
      for (std::size_t hour = kHoursPerDay; hour-- > 0;) {
        if (!shared->Has(hour)) continue;
        stored.latest = std::max(stored.latest, HourAt(day, hour));
        break;
      }
      stored.days.push_back({day, std::move(shared)});
    }
    city.daysEnd = static_cast<std::uint32_t>(stored.days.size());
  }
  stored.names.shrink_to_fit();
  stored.days.shrink_to_fit();
  for (const std::string_view name : order_) {
    stored.cityOrder.push_back(
        static_cast<std::uint32_t>(stored.Find(name) - stored.cities.data()));
  }
  return stored;
}

StoredFile StoreFile(const ReadingsFile& file) {
  StoredFileBuilder builder;
  for (const CityReading& row : file.rows) {
    builder.Set(row.city, row.at, row.values, row.publishedAqi);
  }
  return builder.Finish(file);
}

}  // namespace hazeboard::service
