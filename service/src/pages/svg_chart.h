#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hazeboard::service {

// One point of a line or one bar; a missing value breaks the line or leaves a stub.
struct ChartPoint {
  std::optional<double> value;
  std::string tip;  // what hovering names: time and value; plain text
  std::string_view fill;
};

// The drawing's size and furniture. The values run from 0 at the bottom to `top`, or to the
// largest value when that is higher.
struct ChartFrame {
  int width = 120;
  int height = 32;
  int left = 2;    // room for the value labels
  int bottom = 2;  // room for the time labels
  double top = 100;
  double radius = 2;
  bool gradeBands = false;  // an AQI chart: the grades' colours behind it
  std::string title;        // the chart as a whole; plain text
  std::vector<std::pair<std::size_t, std::string>> timeLabels;  // under the point of that index
  std::vector<double> valueLabels;                              // lines across, named on the left
};

// Inline SVG, every point with a hover title.
void AppendLineChart(std::string& out, const ChartFrame& frame, std::span<const ChartPoint> points);
void AppendBarChart(std::string& out, const ChartFrame& frame, std::span<const ChartPoint> points);

}  // namespace hazeboard::service
