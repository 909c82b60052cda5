#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "readings/day_block.h"
#include "readings/readings_csv.h"
#include "readings/station_list.h"

namespace hazeboard::service {

// What a file holds: hours of cities, hours of monitoring stations, or the station list.
enum class FileKind { Cities, Stations, StationList };
inline constexpr std::array<FileKind, 3> kFileKinds{FileKind::Cities, FileKind::Stations,
                                                    FileKind::StationList};
// "cities", "stations", "station_list": the kind's label in metrics and health replies.
std::string_view FileKindLabel(FileKind kind);

// What one readings file holds, in day blocks: kept while the file is there, so that when it
// changes or goes, the hours of the files beside it can be merged again without reading them.
struct StoredFile {
  // Where one city's name and days lie in `names` and `days`: a few bytes per city and file,
  // as most files hold one day of several hundred cities.
  struct City {
    std::uint32_t nameAt = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t daysAt = 0;
    std::uint32_t daysEnd = 0;
  };

  FileKind kind = FileKind::Cities;
  StationList stationList;  // of a station list only
  bool sample = false;
  std::size_t readRows = 0;
  std::size_t skippedRows = 0;
  std::size_t skippedCells = 0;
  std::string names;
  std::vector<City> cities;              // by name
  std::vector<DayEntry> days;            // city by city, each city's by day
  std::vector<std::uint32_t> cityOrder;  // indices into `cities`, in order of first row
  std::chrono::sys_seconds latest = std::chrono::sys_seconds::min();  // its latest hour

  std::string_view NameOf(const City& city) const {
    return std::string_view(names).substr(city.nameAt, city.nameSize);
  }
  std::span<const DayEntry> DaysOf(const City& city) const {
    return std::span(days).subspan(city.daysAt, city.daysEnd - city.daysAt);
  }
  // `hint`, where given, is where the name is looked for first and where it was found: the
  // files of a load mostly hold the same cities, so one city's place in the next file is known.
  const City* Find(std::string_view name, std::size_t* hint = nullptr) const;
  const DayEntry* Day(std::string_view city, std::int32_t day, std::size_t* hint = nullptr) const;
  // Its latest hour no later than `limit`; sys_seconds::min() when it holds none.
  std::chrono::sys_seconds LatestUpTo(std::chrono::sys_seconds limit) const;
  // Forgets the days before `day`.
  void DropBefore(std::int32_t day);
};

// Collects a file's city-hours into day blocks; of two for the same city and hour the later
// counts. Fastest when they come city by city.
class StoredFileBuilder {
 public:
  void Set(std::string_view city, std::chrono::sys_seconds at, const HourValues& values,
           std::optional<int> publishedAqi);
  // A whole day of the city, made elsewhere; it replaces what the builder held of that day.
  void Put(std::string_view city, std::int32_t day, std::shared_ptr<DayBlock> block);
  // The blocks, with the counts of `file` (its rows are not read).
  StoredFile Finish(const ReadingsFile& file);

 private:
  // By day; a file's rows mostly come in time order, so a new day goes at the end. Each
  // block is made shared at once, so that Finish hands it over without a copy.
  using Days = std::vector<std::pair<std::int32_t, std::shared_ptr<DayBlock>>>;

  Days& CityDays(std::string_view city);
  static std::shared_ptr<DayBlock>& DayIn(Days& days, std::int32_t day);

  std::map<std::string, Days, std::less<>> cities_;
  std::vector<std::string_view> order_;  // keys of cities_, in order of first row
  Days* lastCity_ = nullptr;
  std::string_view lastName_;
  std::int32_t lastDay_ = 0;
  DayBlock* lastBlock_ = nullptr;
};

struct StoredParse {
  std::optional<StoredFile> file;  // nullopt: the file as a whole is unusable
  std::string error;               // why, when it is
};

// Of two rows for the same city and hour the later one counts.
StoredFile StoreFile(const ReadingsFile& file);

}  // namespace hazeboard::service
