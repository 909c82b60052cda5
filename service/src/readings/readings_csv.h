#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/air_quality.h"

namespace hazeboard::service {

// The readings file's first line, without which the file is refused.
inline constexpr std::string_view kReadingsHeader = "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h";

struct CityReading {
  std::string city;
  std::string time;  // as written in the file
  std::chrono::sys_seconds at;
  HourValues values;
  std::optional<int> publishedAqi;  // the index the file itself gives, where it gives one
};

// One file read, in either format.
struct ReadingsFile {
  bool sample = false;
  std::vector<CityReading> rows;  // city-hours, in file order
  std::size_t readRows = 0;       // lines of the file that were used
  std::size_t skippedRows = 0;    // lines that did not parse
  std::size_t skippedCells = 0;   // cells that held no number, in rows that were read
};

struct ReadingsParse {
  std::optional<ReadingsFile> file;  // nullopt: the file as a whole is unusable
  std::string error;                 // why, when it is
};

// Reads the CSV text: a header line, then one row per city and hour. '#' lines and blank
// lines are ignored; a row that does not parse, or is dated after `notAfter`, is skipped and
// counted. More cities or dates than kCityFileBounds allows refuse the file.
ReadingsParse ParseReadings(std::string_view text,
                            std::chrono::sys_seconds notAfter = std::chrono::sys_seconds::max());

// The same, handing each used row to `take` as it is read instead of keeping it: a row held
// for every line takes many times the line's bytes. The row handed over is reused for the
// next line. The counts go to `counts`, whose rows stay
// empty. Returns why the file is unusable, or "" when it is not.
std::string ReadReadings(std::string_view text, std::chrono::sys_seconds notAfter,
                         ReadingsFile& counts, const std::function<void(const CityReading&)>& take);

// "YYYY-MM-DD HH:MM:SS" with a real calendar date.
std::optional<std::chrono::sys_seconds> ParseReadingTime(std::string_view text);

}  // namespace hazeboard::service
