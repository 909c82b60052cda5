#include "readings/national_csv.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readings/csv_lines.h"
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

class CityHours {
 public:
  explicit CityHours(std::vector<std::string> cities) : cities_(std::move(cities)) {}

  std::size_t CityCount() const { return cities_.size(); }

  CityReading& At(std::size_t city, const DateHour& when) {
    auto [it, added] = hours_.try_emplace({city, when.at});
    if (added) {
      it->second.city = cities_[city];
      it->second.time = when.time;
      it->second.at = when.at;
    }
    return it->second;
  }

  // Every city-hour with at least one concentration, city by city in column order.
  std::vector<CityReading> Take() {
    std::vector<CityReading> rows;
    for (auto& [key, reading] : hours_) {
      bool anyValue = false;
      for (const auto& v : reading.values) anyValue = anyValue || v.has_value();
      if (anyValue) rows.push_back(std::move(reading));
    }
    return rows;
  }

 private:
  std::vector<std::string> cities_;
  std::map<std::pair<std::size_t, std::chrono::sys_seconds>, CityReading> hours_;
};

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

// Reads one data line into `hours`; false when the line does not parse.
bool ReadLine(std::string_view line, CityHours& hours, ReadingsFile& file) {
  const auto fields = SplitFields(line);
  if (!fields || fields->size() != kLeadingColumns + hours.CityCount()) return false;
  const auto when = ParseDateHour((*fields)[0], (*fields)[1]);
  if (!when) return false;
  const RowType* type = FindType((*fields)[2]);
  if (type == nullptr) return true;  // a type the service has no use for
  for (std::size_t city = 0; city < hours.CityCount(); ++city) {
    const std::string& cell = (*fields)[kLeadingColumns + city];
    if (cell.empty()) continue;  // not measured
    if (!type->pollutant) {
      if (const auto aqi = ParseAqi(cell)) {
        hours.At(city, *when).publishedAqi = *aqi;
      } else {
        ++file.skippedCells;
      }
    } else if (const auto micros = ParseMicros(cell)) {
      hours.At(city, *when).values[IndexOf(*type->pollutant)] = *micros;
    } else {
      ++file.skippedCells;
    }
  }
  return true;
}

}  // namespace

ReadingsParse ParseNationalCsv(std::string_view text) {
  CsvLines lines(text);
  ReadingsFile file;
  file.sample = lines.SampleMarked();
  const auto header = lines.Next();
  if (!header) return {std::nullopt, "no header line"};
  auto cities = ReadHeader(*header);
  if (!cities) {
    return {std::nullopt, "the header line is not date,hour,type followed by city names"};
  }
  CityHours hours(std::move(*cities));
  while (const auto line = lines.Next()) {
    if (ReadLine(*line, hours, file)) {
      ++file.readRows;
    } else {
      ++file.skippedRows;
    }
  }
  file.rows = hours.Take();
  return {std::move(file), {}};
}

}  // namespace hazeboard::service
