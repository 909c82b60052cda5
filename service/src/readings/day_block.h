#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "index/air_quality.h"

namespace hazeboard::service {

inline constexpr std::size_t kHoursPerDay = 24;

// Days since 1970-01-01 of the hour's date, and the hour within it.
std::int32_t DayOf(std::chrono::sys_seconds at);
std::size_t HourOfDay(std::chrono::sys_seconds at);
std::chrono::sys_seconds HourAt(std::int32_t day, std::size_t hour);

// One city's day of hours, compact: every value in tenths of its unit in 16 bits (the
// network's files carry whole numbers and CO with one decimal), the rare value that does not
// fit in a side table, so values stay exact. An hour is held when it has any value.
class DayBlock {
 public:
  DayBlock();

  bool Has(std::size_t hour) const;
  HourValues Values(std::size_t hour) const;
  std::optional<int> PublishedAqi(std::size_t hour) const;
  std::size_t HourCount() const;
  bool Empty() const { return HourCount() == 0; }

  // `published` is kept only when it fits 0 to 65534.
  void Set(std::size_t hour, const HourValues& values, std::optional<int> published);
  // One value, or the published index, of an hour: a file's rows give them one by one.
  void SetValue(std::size_t hour, std::size_t pollutant, std::int64_t micros);
  void SetPublished(std::size_t hour, std::optional<int> published);
  // Forgets the published index of each hour without a value, which is no held hour.
  void DropIndexesOfEmptyHours();
  void CopyHour(std::size_t hour, const DayBlock& from);
  bool SameHour(std::size_t hour, const DayBlock& other) const;

 private:
  static constexpr std::uint16_t kEmpty = 0xFFFF;
  static constexpr std::uint16_t kInSideTable = 0xFFFE;
  static constexpr std::int64_t kMicrosPerTenth = kMicrosPerUnit / 10;
  static constexpr std::int64_t kLargestTenths = 0xFFFD;

  std::uint16_t& Cell(std::size_t hour, std::size_t pollutant);
  std::uint16_t Cell(std::size_t hour, std::size_t pollutant) const;
  std::optional<std::int64_t> Wide(std::size_t slot) const;
  void SetWide(std::size_t slot, std::optional<std::int64_t> micros);
  void Put(std::size_t slot, const std::optional<std::int64_t>& micros);

  std::array<std::uint16_t, kHoursPerDay * kPollutantCount> cells_;
  std::array<std::uint16_t, kHoursPerDay> published_;
  // By cell slot; allocated only for a block that needs it, since few do.
  std::unique_ptr<std::vector<std::pair<std::uint16_t, std::int64_t>>> wide_;
};

// Inline, as a reader sets every cell of a file with them.
inline void DayBlock::SetValue(std::size_t hour, std::size_t pollutant, std::int64_t micros) {
  const std::size_t slot = hour * kPollutantCount + pollutant;
  if (!wide_ && micros % kMicrosPerTenth == 0 && micros / kMicrosPerTenth <= kLargestTenths) {
    cells_[slot] = static_cast<std::uint16_t>(micros / kMicrosPerTenth);
  } else {
    Put(slot, micros);
  }
}

inline void DayBlock::SetPublished(std::size_t hour, std::optional<int> published) {
  published_[hour] = published && *published >= 0 && *published < kEmpty
                         ? static_cast<std::uint16_t>(*published)
                         : kEmpty;
}

// One day of a city, shared between the data sets (and files) that hold it unchanged.
struct DayEntry {
  std::int32_t day = 0;
  std::shared_ptr<const DayBlock> block;
};

}  // namespace hazeboard::service
