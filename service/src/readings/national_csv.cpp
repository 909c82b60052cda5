#include "readings/national_csv.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "readings/csv_lines.h"
#include "readings/day_block.h"
#include "readings/file_bounds.h"
#include "readings/station_files.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kLeadingColumns = 3;
constexpr int kHighestAqi = 500;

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

struct DateHour {
  std::chrono::sys_seconds at;
  std::string time;  // as the own format writes it: "YYYY-MM-DD HH:00:00"
};

// "YYYYMMDD" and an hour "0" to "23" (one or two digits).
std::optional<DateHour> ParseDateHour(std::string_view date, std::string_view hour) {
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
  std::string time = std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" +
                     std::string(date.substr(6, 2)) + " ";
  time += static_cast<char>('0' + *h / 10);
  time += static_cast<char>('0' + *h % 10);
  time += ":00:00";
  return DateHour{std::chrono::sys_days{ymd} + std::chrono::hours{*h}, std::move(time)};
}

std::optional<int> ParseAqi(std::string_view cell) {
  const auto micros = ParseMicros(cell);
  if (!micros || *micros % kMicrosPerUnit != 0 || *micros / kMicrosPerUnit > kHighestAqi) {
    return std::nullopt;
  }
  return static_cast<int>(*micros / kMicrosPerUnit);
}

// One cell's worth of a city-hour, as the rows of the types fill it in.
struct PendingHour {
  HourValues values;
  std::optional<int> publishedAqi;

  bool AnyValue() const {
    for (const auto& v : values) {
      if (v) return true;
    }
    return false;
  }
};

// The file's city-hours, hour by hour with a slot per city column, made only once a cell of
// that hour gives a value; the values themselves are held only for those cells. So a file
// of many columns and empty cells takes a few times its size at most.
class HourTable {
 public:
  struct Hour {
    std::string time;
    std::vector<std::uint32_t> slots;  // per column, 1 + its index in cells, or 0
    std::vector<PendingHour> cells;
  };

  explicit HourTable(std::vector<std::string> cities) : cities_(std::move(cities)) {}

  std::size_t CityCount() const { return cities_.size(); }
  const std::string& City(std::size_t column) const { return cities_[column]; }

  // The hour's row, or nullptr when it would take the table past `mostDays` dates.
  Hour* Row(const DateHour& when, std::size_t mostDays) {
    auto it = hours_.find(when.at);
    if (it != hours_.end()) return &it->second;
    if (days_.insert(DayOf(when.at)).second && days_.size() > mostDays) return nullptr;
    it = hours_.try_emplace(when.at).first;
    it->second.time = when.time;
    return &it->second;
  }

  PendingHour& Cell(Hour& hour, std::size_t column) {
    if (hour.slots.empty()) hour.slots.resize(cities_.size());
    std::uint32_t& slot = hour.slots[column];
    if (slot == 0) {
      hour.cells.emplace_back();
      slot = static_cast<std::uint32_t>(hour.cells.size());
    }
    return hour.cells[slot - 1];
  }

  // Calls `visit(column, at, time, hour)` for every city-hour with a concentration, city by
  // city in column order, each city's hours in time order.
  template <typename Visit>
  void ForEachCityHour(Visit&& visit) const {
    for (std::size_t column = 0; column < cities_.size(); ++column) {
      for (const auto& [at, row] : hours_) {
        if (row.slots.empty() || row.slots[column] == 0) continue;
        const PendingHour& cell = row.cells[row.slots[column] - 1];
        if (cell.AnyValue()) visit(column, at, row.time, cell);
      }
    }
  }

 private:
  std::vector<std::string> cities_;
  std::map<std::chrono::sys_seconds, Hour> hours_;
  std::set<std::int32_t> days_;
};

// A city named twice: one city's hour would be made of two columns' cells.
std::optional<std::string> RepeatedCity(const std::vector<std::string>& cities) {
  std::set<std::string_view> seen;
  for (const std::string& city : cities) {
    if (!seen.insert(city).second) return city;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> ReadHeader(std::string_view line) {
  if (!line.starts_with(kNationalHeaderStart)) return std::nullopt;
  auto fields = SplitFields(line);
  if (!fields || fields->size() <= kLeadingColumns) return std::nullopt;
  std::vector<std::string> cities(std::make_move_iterator(fields->begin() + kLeadingColumns),
                                  std::make_move_iterator(fields->end()));
  for (const std::string& city : cities) {
    if (city.empty() || !IsCleanUtf8Text(city)) return std::nullopt;
  }
  return cities;
}

// The line's fields as views into it, or into `quoted` for a line with quotes; false when
// the line does not split.
bool SplitLine(std::string_view line, std::vector<std::string_view>& fields,
               std::vector<std::string>& quoted) {
  fields.clear();
  // One pass by hand: the fields are a few bytes each, too short for a search call per field.
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ',') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    } else if (line[i] == '"') {
      auto split = SplitFields(line);
      if (!split) return false;
      quoted = std::move(*split);
      fields.assign(quoted.begin(), quoted.end());
      return true;
    }
  }
  fields.push_back(line.substr(start));
  return true;
}

// Reads the lines after the header into `table`; counts what it could not use in `file`, a
// row dated after `notAfter` too. False when the hours fall on more dates than a file may hold.
bool ReadLines(CsvLines& lines, HourTable& table, ReadingsFile& file,
               std::chrono::sys_seconds notAfter, std::size_t maxDays) {
  std::vector<std::string_view> fields;
  std::vector<std::string> quoted;
  // The lines of one hour come together: its date and hour are parsed once.
  std::string lastDate;
  std::string lastHour;
  HourTable::Hour* row = nullptr;
  while (const auto line = lines.Next()) {
    if (!SplitLine(*line, fields, quoted) || fields.size() != kLeadingColumns + table.CityCount()) {
      ++file.skippedRows;
      continue;
    }
    if (row == nullptr || fields[0] != lastDate || fields[1] != lastHour) {
      const auto when = ParseDateHour(fields[0], fields[1]);
      if (!when || when->at > notAfter) {
        ++file.skippedRows;
        continue;
      }
      row = table.Row(*when, maxDays);
      if (row == nullptr) return false;
      lastDate = fields[0];
      lastHour = fields[1];
    }
    ++file.readRows;
    const RowType* type = FindType(fields[2]);
    if (type == nullptr) continue;  // a type the service has no use for
    HourTable::Hour& hour = *row;
    for (std::size_t city = 0; city < table.CityCount(); ++city) {
      const std::string_view cell = fields[kLeadingColumns + city];
      if (cell.empty()) continue;  // not measured
      if (!type->pollutant) {
        if (const auto aqi = ParseAqi(cell)) {
          table.Cell(hour, city).publishedAqi = *aqi;
        } else {
          ++file.skippedCells;
        }
      } else if (const auto micros = ParseMicros(cell)) {
        table.Cell(hour, city).values[IndexOf(*type->pollutant)] = *micros;
      } else {
        ++file.skippedCells;
      }
    }
  }
  return true;
}

// The header and the lines; nullopt table with `error` set when the header is wrong.
struct NationalRead {
  std::optional<HourTable> table;
  ReadingsFile counts;  // without rows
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
  auto cities = ReadHeader(*header);
  if (!cities) {
    read.error = "the header line is not date,hour,type followed by city names";
    return read;
  }
  const bool stations = IsStationDailyHeader(*header);
  const FileBounds& bounds = stations ? kStationFileBounds : kCityFileBounds;
  if (cities->size() > bounds.cities) {
    read.error = "the header line names more than " + std::to_string(bounds.cities) +
                 (stations ? " stations" : " cities");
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
  read.table->ForEachCityHour([&](std::size_t column, std::chrono::sys_seconds at,
                                  const std::string& time, const PendingHour& hour) {
    read.counts.rows.push_back(
        {read.table->City(column), time, at, hour.values, hour.publishedAqi});
  });
  return {std::move(read.counts), {}};
}

StoredParse StoreNationalCsv(std::string_view text, std::chrono::sys_seconds notAfter) {
  NationalRead read = ReadNational(text, notAfter);
  if (!read.table) return {std::nullopt, std::move(read.error)};
  StoredFileBuilder builder;
  read.table->ForEachCityHour([&](std::size_t column, std::chrono::sys_seconds at,
                                  const std::string&, const PendingHour& hour) {
    builder.Set(read.table->City(column), at, hour.values, hour.publishedAqi);
  });
  return {builder.Finish(read.counts), {}};
}

}  // namespace hazeboard::service
