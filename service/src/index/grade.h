#pragma once

#include <span>
#include <string_view>

namespace hazeboard::service {

// One AQI grade of HJ 633 with its colour and our advice for it.
struct Grade {
  int upTo;                 // highest AQI of the grade
  std::string_view name;    // e.g. "良"
  std::string_view colour;  // "#RRGGBB"
  bool darkColour;          // light text reads better on it
  std::string_view advice;
};

const Grade& GradeOf(int aqi);

// Every grade, cleanest first.
std::span<const Grade> Grades();

}  // namespace hazeboard::service
