#pragma once

#include <chrono>
#include <cstddef>

namespace hazeboard::service {

// What one readings file may hold. Beyond it the file is refused, so that no file, however
// its contents are made, makes the service take much more memory than a real one does.
struct FileBounds {
  std::size_t cities;  // distinct cities (a daily city file's columns)
  std::size_t days;    // distinct dates its hours fall on
};

// The network has some 370 cities, and a daily city file one date; an own-format file may
// gather a month.
inline constexpr FileBounds kCityFileBounds{1000, 31};
// A daily station file: the network has some 1,500 to 2,000 monitoring stations.
inline constexpr FileBounds kStationFileBounds{5000, 31};
// An own-format row's city name: the longest of the network's is 33 bytes (11 characters).
// A longer one is refused as a bad row.
inline constexpr std::size_t kMostCityNameBytes = 64;
// A station list's line: the network's six columns, with room for a few more that are passed
// over.
inline constexpr std::size_t kStationListFields = 64;

// The files' hours are China Standard Time, eight hours ahead of UTC.
inline constexpr std::chrono::hours kChinaOffset{8};
// A row further ahead of the clock than this is a wrong date: it is refused as a bad row.
inline constexpr std::chrono::hours kMostAheadOfClock{24};

// China time at `now`, as the files write their hours.
inline std::chrono::sys_seconds ChinaTime(std::chrono::system_clock::time_point now) {
  return std::chrono::floor<std::chrono::seconds>(now) + kChinaOffset;
}

// The latest hour a file read at `now` may hold.
inline std::chrono::sys_seconds LatestAcceptedHour(std::chrono::system_clock::time_point now) {
  return ChinaTime(now) + kMostAheadOfClock;
}

}  // namespace hazeboard::service
