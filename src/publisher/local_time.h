#pragma once

#include <string>

namespace hazeboard {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;
  int hour = 0;  // 0-23
  int minute = 0;
  int second = 0;
};

// The local clock.
LocalTime CurrentLocalTime();

// "yyyymmddhhnnss": fourteen digits, zero-padded, no separators.
std::string TimeStamp(const LocalTime& time);

}  // namespace hazeboard
