#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readings/day_block.h"
#include "readings/readings_csv.h"

namespace hazeboard::service {

// What one readings file holds, in day blocks: kept while the file is there, so that when it
// changes or goes, the hours of the files beside it can be merged again without reading them.
struct StoredFile {
  struct City {
    std::string name;
    std::vector<DayEntry> days;  // by day
  };

  bool sample = false;
  std::size_t readRows = 0;
  std::size_t skippedRows = 0;
  std::size_t skippedCells = 0;
  std::vector<City> cities;              // by name
  std::vector<std::uint32_t> cityOrder;  // indices into `cities`, in order of first row
  std::chrono::sys_seconds latest = std::chrono::sys_seconds::min();  // its latest hour

  const City* Find(std::string_view name) const;
  const DayEntry* Day(std::string_view city, std::int32_t day) const;
  // Forgets the days before `day`.
  void DropBefore(std::int32_t day);
};

// Of two rows for the same city and hour the later one counts.
StoredFile StoreFile(const ReadingsFile& file);

}  // namespace hazeboard::service
