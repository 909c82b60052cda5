#include "readings/day_block.h"

#include <algorithm>

namespace hazeboard::service {
std::int32_t DayOf(std::chrono::sys_seconds at) {
  return static_cast<std::int32_t>(
      std::chrono::floor<std::chrono::days>(at).time_since_epoch().count());
}

std::size_t HourOfDay(std::chrono::sys_seconds at) {
  const auto day = std::chrono::floor<std::chrono::days>(at);
  return static_cast<std::size_t>(std::chrono::floor<std::chrono::hours>(at - day).count());
}

std::chrono::sys_seconds HourAt(std::int32_t day, std::size_t hour) {
  return std::chrono::sys_days{std::chrono::days{day}} + std::chrono::hours{static_cast<int>(hour)};
}

DayBlock::DayBlock() {
  cells_.fill(kEmpty);
  published_.fill(kEmpty);
}

std::uint16_t& DayBlock::Cell(std::size_t hour, std::size_t pollutant) {
  return cells_[hour * kPollutantCount + pollutant];
}

std::uint16_t DayBlock::Cell(std::size_t hour, std::size_t pollutant) const {
  return cells_[hour * kPollutantCount + pollutant];
}

bool DayBlock::Has(std::size_t hour) const {
  for (std::size_t p = 0; p < kPollutantCount; ++p) {
    if (Cell(hour, p) != kEmpty) return true;
  }
  return false;
}

std::size_t DayBlock::HourCount() const {
  std::size_t count = 0;
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) count += Has(hour) ? 1 : 0;
  return count;
}

std::optional<std::int64_t> DayBlock::Wide(std::size_t slot) const {
  if (!wide_) return std::nullopt;
  const auto it =
      std::lower_bound(wide_->begin(), wide_->end(), slot,
                       [](const auto& entry, std::size_t s) { return entry.first < s; });
  if (it == wide_->end() || it->first != slot) return std::nullopt;
  return it->second;
}

void DayBlock::SetWide(std::size_t slot, std::optional<std::int64_t> micros) {
  if (!wide_ && !micros) return;
  if (!wide_) wide_ = std::make_unique<std::vector<std::pair<std::uint16_t, std::int64_t>>>();
  auto& wide = *wide_;
  const auto it =
      std::lower_bound(wide.begin(), wide.end(), slot,
                       [](const auto& entry, std::size_t s) { return entry.first < s; });
  const bool present = it != wide.end() && it->first == slot;
  if (!micros) {
    if (present) wide.erase(it);
  } else if (present) {
    it->second = *micros;
  } else {
    wide.insert(it, {static_cast<std::uint16_t>(slot), *micros});
  }
}

HourValues DayBlock::Values(std::size_t hour) const {
  HourValues values;
  for (std::size_t p = 0; p < kPollutantCount; ++p) {
    const std::uint16_t cell = Cell(hour, p);
    if (cell == kInSideTable) {
      values[p] = Wide(hour * kPollutantCount + p);
    } else if (cell != kEmpty) {
      values[p] = cell * kMicrosPerTenth;
    }
  }
  return values;
}

std::optional<int> DayBlock::PublishedAqi(std::size_t hour) const {
  if (published_[hour] == kEmpty) return std::nullopt;
  return published_[hour];
}

void DayBlock::Put(std::size_t slot, const std::optional<std::int64_t>& micros) {
  const bool fits =
      micros && *micros % kMicrosPerTenth == 0 && *micros / kMicrosPerTenth <= kLargestTenths;
  cells_[slot] = !micros ? kEmpty
                 : fits  ? static_cast<std::uint16_t>(*micros / kMicrosPerTenth)
                         : kInSideTable;
  if (wide_ || (micros && !fits)) SetWide(slot, micros && !fits ? micros : std::nullopt);
}

void DayBlock::Set(std::size_t hour, const HourValues& values, std::optional<int> published) {
  for (std::size_t p = 0; p < kPollutantCount; ++p) Put(hour * kPollutantCount + p, values[p]);
  SetPublished(hour, published);
}

void DayBlock::DropIndexesOfEmptyHours() {
  for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
    if (!Has(hour)) published_[hour] = kEmpty;
  }
}

void DayBlock::CopyHour(std::size_t hour, const DayBlock& from) {
  Set(hour, from.Values(hour), from.PublishedAqi(hour));
}

bool DayBlock::SameHour(std::size_t hour, const DayBlock& other) const {
  // On the cells, without decoding: one value has one encoding.
  for (std::size_t p = 0; p < kPollutantCount; ++p) {
    const std::uint16_t cell = Cell(hour, p);
    if (cell != other.Cell(hour, p)) return false;
    const std::size_t slot = hour * kPollutantCount + p;
    if (cell == kInSideTable && Wide(slot) != other.Wide(slot)) return false;
  }
  return published_[hour] == other.published_[hour];
}

}  // namespace hazeboard::service
