#include "readings/national_csv.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "readings/csv_lines.h"
#include "readings/day_block.h"
#include "readings/file_bounds.h"
#include "readings/station_files.h"
#include "text/time_text.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kLeadingColumns = 3;
constexpr int kHighestAqi = 500;
// No daily file of either kind has more columns.
constexpr std::size_t kWidestHeader =
    kLeadingColumns + std::max(kCityFileBounds.cities, kStationFileBounds.cities);

// What a used row type gives: one pollutant's hour values, or the published index.
struct RowType {
  std::string_view name;
  std::optional<Pollutant> pollutant;  // nullopt: the AQI row
};

constexpr std::array<RowType, 8> kUsedTypes{{
    {"AQI", std::nullopt},
    {"PM2.5", Pollutant::Pm2_5},
    {"PM10", Pollutant::Pm10},
    {"SO2", Pollutant::So2},
    {"NO2", Pollutant::No2},
    {"CO", Pollutant::Co},
    {"O3", Pollutant::O3},
    {"O3_8h", Pollutant::O3_8h},
}};

const RowType* FindType(std::string_view name) {
  for (const RowType& type : kUsedTypes) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

// "YYYYMMDD" and an hour "0" to "23" (one or two digits).
std::optional<std::chrono::sys_seconds> ParseDateHour(std::string_view date,
                                                      std::string_view hour) {
  if (date.size() != 8) return std::nullopt;
  const auto year = ParseDigits(date.substr(0, 4), 4);
  const auto month = ParseDigits(date.substr(4, 2), 2);
  const auto day = ParseDigits(date.substr(6, 2), 2);
  const auto h = ParseDigits(hour, hour.size() == 1 ? 1 : 2);
  if (!year || !month || !day || !h || *h > 23) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                        std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd} + std::chrono::hours{*h};
}

// The file's city-hours, read straight into a day block per city column and date, made only
// once a cell of that day gives a value. The blocks are what the store keeps, so reading a
// file takes little more than holding it: some 16 bytes a city-hour, however short its cells.
class ColumnDays {
 public:
  // One date's blocks, by column once any cell of the date is read.
  struct Date {
    std::vector<std::shared_ptr<DayBlock>> blocks;
  };

  explicit ColumnDays(std::vector<std::string> cities) : cities_(std::move(cities)) {}

  std::size_t CityCount() const { return cities_.size(); }
  const std::string& City(std::size_t column) const { return cities_[column]; }

  // The date's blocks, or nullptr when it would take the file past `mostDays` dates.
  Date* DateOf(std::int32_t day, std::size_t mostDays) {
    const auto it = dates_.find(day);
    if (it != dates_.end()) return &it->second;
    if (dates_.size() == mostDays) return nullptr;
    return &dates_[day];
  }

  DayBlock& Block(Date& date, std::size_t column) {
    if (date.blocks.empty()) date.blocks.resize(cities_.size());
    auto& block = date.blocks[column];
    if (!block) block = std::make_shared<DayBlock>();
    return *block;
  }

  // Hands `take(column, day, block)` every block with a held hour, city by city in column
  // order, each city's in date order; a published index without values is no held hour.
  template <typename Take>
  void TakeCityDays(Take&& take) {
    for (std::size_t column = 0; column < cities_.size(); ++column) {
      for (auto& [day, date] : dates_) {
        if (date.blocks.empty() || !date.blocks[column]) continue;
        std::shared_ptr<DayBlock> block = std::move(date.blocks[column]);
        block->DropIndexesOfEmptyHours();
        if (!block->Empty()) take(column, day, std::move(block));
      }
    }
  }

 private:
  std::vector<std::string> cities_;
  std::map<std::int32_t, Date> dates_;
};

// A city named twice: one city's hour would be made of two columns' cells.
std::optional<std::string> RepeatedCity(const std::vector<std::string>& cities) {
  std::set<std::string_view> seen;
  for (const std::string& city : cities) {
    if (!seen.insert(city).second) return city;
  }
  return std::nullopt;
}

// The names after date,hour,type; nullopt when there are none or one is no name.
std::optional<std::vector<std::string>> CitiesOf(std::vector<std::string> fields) {
  if (fields.size() <= kLeadingColumns) return std::nullopt;
  std::vector<std::string> cities(std::make_move_iterator(fields.begin() + kLeadingColumns),
                                  std::make_move_iterator(fields.end()));
  for (const std::string& city : cities) {
    if (city.empty() || !IsCleanUtf8Text(city)) return std::nullopt;
  }
  return cities;
}

// A cell as a line gives it: a value in millionths, or one of these.
constexpr std::int64_t kNoCell = -1;   // empty: not measured
constexpr std::int64_t kBadCell = -2;  // not a number

// One line of a daily file: its date, hour and type, and a cell per city (nothing for a type
// the service has no use for).
struct Line {
  std::string_view date;
  std::string_view hour;
  std::string_view type;
  std::vector<std::int64_t> cells;
  std::vector<std::string> quoted;  // a line with quotes, split
};

std::int64_t CellOf(std::string_view text) {
  if (text.empty()) return kNoCell;
  return ParseMicros(text).value_or(kBadCell);
}

// The line split by SplitFields, for the rare line with quotes.
bool SplitQuotedLine(std::string_view text, std::size_t width, const RowType*& type, Line& line) {
  CsvFields split = SplitFields(text, width);
  if (!split.Ok() || split.fields.size() != width) return false;
  line.quoted = std::move(split.fields);
  line.date = line.quoted[0];
  line.hour = line.quoted[1];
  line.type = line.quoted[2];
  type = FindType(line.type);
  if (type == nullptr) return true;
  for (std::size_t i = 0; i < line.cells.size(); ++i) {
    line.cells[i] = CellOf(line.quoted[kLeadingColumns + i]);
  }
  return true;
}

// The cells from `at` on, read in the one pass that finds the commas; false unless there are
// as many as `cells` holds. Stops at the first cell past them.
bool TakeCells(const char* at, const char* end, std::vector<std::int64_t>& cells) {
  for (std::int64_t& cell : cells) {
    if (at == end || *at == ',') {
      cell = kNoCell;
    } else if (const auto micros = TakeMicros(at, end); micros && (at == end || *at == ',')) {
      cell = *micros;
    } else {
      cell = kBadCell;
      while (at != end && *at != ',') ++at;
    }
    if (at == end) return &cell == &cells.back();
    ++at;  // the comma
  }
  return false;  // a cell more
}

// Whether `rest` holds exactly `count` cells: its commas counted without a branch each, which
// the compiler makes a vector loop.
bool HoldsCells(std::string_view rest, std::size_t count) {
  return static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ',')) + 1 == count;
}

// Splits `text` into `line`, with its type, reading the cells only for a type the service
// reads; false when the line does not split into `width` fields (it is not split past them).
bool SplitDailyLine(std::string_view text, std::size_t width, const RowType*& type, Line& line) {
  if (text.find('"') != std::string_view::npos) return SplitQuotedLine(text, width, type, line);
  std::string_view* lead[] = {&line.date, &line.hour, &line.type};
  std::string_view rest = text;
  for (std::string_view* field : lead) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    *field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  type = FindType(line.type);
  if (type == nullptr) return HoldsCells(rest, line.cells.size());
  return TakeCells(rest.data(), rest.data() + rest.size(), line.cells);
}

// Reads the lines after the header into `table`; counts what it could not use in `file`, a
// row dated after `notAfter` too. False when the hours fall on more dates than a file may hold.
bool ReadLines(CsvLines& lines, ColumnDays& table, ReadingsFile& file,
               std::chrono::sys_seconds notAfter, std::size_t maxDays) {
  const std::size_t width = kLeadingColumns + table.CityCount();
  Line line;
  line.cells.resize(table.CityCount());
  // The lines of one hour come together: its date and hour are parsed once.
  std::string lastDate;
  std::string lastHour;
  ColumnDays::Date* date = nullptr;
  std::size_t hour = 0;
  while (const auto text = lines.Next()) {
    const RowType* type = nullptr;
    if (!SplitDailyLine(*text, width, type, line)) {
      ++file.skippedRows;
      continue;
    }
    if (date == nullptr || line.date != lastDate || line.hour != lastHour) {
      const auto at = ParseDateHour(line.date, line.hour);
      if (!at || *at > notAfter) {
        ++file.skippedRows;
        continue;
      }
      date = table.DateOf(DayOf(*at), maxDays);
      if (date == nullptr) return false;
      hour = HourOfDay(*at);
      lastDate = line.date;
      lastHour = line.hour;
    }
    ++file.readRows;
    if (type == nullptr) continue;  // a type the service has no use for
    for (std::size_t city = 0; city < line.cells.size(); ++city) {
      const std::int64_t cell = line.cells[city];
      if (cell == kNoCell) continue;  // not measured
      if (!type->pollutant) {
        if (cell >= 0 && cell % kMicrosPerUnit == 0 && cell / kMicrosPerUnit <= kHighestAqi) {
          table.Block(*date, city).SetPublished(hour, static_cast<int>(cell / kMicrosPerUnit));
        } else {
          ++file.skippedCells;
        }
      } else if (cell >= 0) {
        table.Block(*date, city).SetValue(hour, IndexOf(*type->pollutant), cell);
      } else {
        ++file.skippedCells;
      }
    }
  }
  return true;
}

// The header and the lines; nullopt table with `error` set when the header is wrong.
struct NationalRead {
  std::optional<ColumnDays> table;
  ReadingsFile counts;    // without rows
  bool stations = false;  // the columns are station codes
  std::string error;
};

NationalRead ReadNational(std::string_view text, std::chrono::sys_seconds notAfter) {
  CsvLines lines(text);
  NationalRead read;
  read.counts.sample = lines.SampleMarked();
  const auto header = lines.Next();
  if (!header) {
    read.error = "no header line";
    return read;
  }
  if (!header->starts_with(kNationalHeaderStart)) {
    read.error = "the header line is not date,hour,type followed by city names";
    return read;
  }
  CsvFields split = SplitFields(*header, kWidestHeader);
  if (split.tooMany) {
    read.error = "the header line names more than " +
                 std::to_string(kWidestHeader - kLeadingColumns) + " columns";
    return read;
  }
  auto cities = split.malformed ? std::nullopt : CitiesOf(std::move(split.fields));
  if (!cities) {
    read.error = "the header line is not date,hour,type followed by city names";
    return read;
  }
  read.stations = AreStationCodes(*cities);
  const FileBounds& bounds = read.stations ? kStationFileBounds : kCityFileBounds;
  if (cities->size() > bounds.cities) {
    read.error = "the header line names more than " + std::to_string(bounds.cities) +
                 (read.stations ? " stations" : " cities");
    return read;
  }
  if (const auto repeated = RepeatedCity(*cities)) {
    read.error = "the header line names " + *repeated + " twice";
    return read;
  }
  read.table.emplace(std::move(*cities));
  if (!ReadLines(lines, *read.table, read.counts, notAfter, bounds.days)) {
    read.table.reset();
    read.error = "the hours fall on more than " + std::to_string(bounds.days) + " dates";
  }
  return read;
}

}  // namespace

ReadingsParse ParseNationalCsv(std::string_view text, std::chrono::sys_seconds notAfter) {
  NationalRead read = ReadNational(text, notAfter);
  if (!read.table) return {std::nullopt, std::move(read.error)};
  read.table->TakeCityDays(
      [&](std::size_t column, std::int32_t day, std::shared_ptr<DayBlock> block) {
        for (std::size_t hour = 0; hour < kHoursPerDay; ++hour) {
          if (!block->Has(hour)) continue;
          const auto at = HourAt(day, hour);
          read.counts.rows.push_back({read.table->City(column), TimeText(at), at,
                                      block->Values(hour), block->PublishedAqi(hour)});
        }
      });
  return {std::move(read.counts), {}};
}

StoredParse StoreNationalCsv(std::string_view text, std::chrono::sys_seconds notAfter) {
  NationalRead read = ReadNational(text, notAfter);
  if (!read.table) return {std::nullopt, std::move(read.error)};
  StoredFileBuilder builder;
  read.table->TakeCityDays(
      [&](std::size_t column, std::int32_t day, std::shared_ptr<DayBlock> block) {
        builder.Put(read.table->City(column), day, std::move(block));
      });
  StoredFile stored = builder.Finish(read.counts);
  if (read.stations) stored.kind = FileKind::Stations;
  return {std::move(stored), {}};
}

}  // namespace hazeboard::service
