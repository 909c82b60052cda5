#include "pages/svg_chart.h"

#include <algorithm>
#include <cmath>

#include "index/grade.h"
#include "text/html_escape.h"

namespace hazeboard::service {
namespace {

constexpr double kPad = 2;       // above the plot and right of it, so points at the edge show whole
constexpr double kLabelPad = 8;  // above the plot when a value label may stand at its top

// A coordinate with one decimal.
std::string At(double v) {
  const long tenths = std::lround(v * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(std::abs(tenths % 10));
}

std::string Label(double v) {
  return std::abs(v - std::round(v)) < 1e-9 ? std::to_string(std::lround(v)) : At(v);
}

// Maps indices and values to the plot area.
class Plot {
 public:
  Plot(const ChartFrame& frame, std::span<const ChartPoint> points) : frame_(frame) {
    top_ = frame.top;
    for (const ChartPoint& p : points) {
      if (p.value) top_ = std::max(top_, *p.value);
    }
    count_ = points.size();
  }

  double X(std::size_t i, bool bars) const {
    const double width = frame_.width - frame_.left - kPad;
    if (bars) return frame_.left + width * (static_cast<double>(i) + 0.5) / Slots();
    return frame_.left + (count_ > 1 ? width * static_cast<double>(i) / Slots(-1) : 0);
  }
  double Y(double value) const {
    const double pad = frame_.valueLabels.empty() ? kPad : kLabelPad;
    return Bottom() - value * (Bottom() - pad) / top_;
  }
  double Bottom() const { return frame_.height - frame_.bottom; }
  double Slot() const { return (frame_.width - frame_.left - kPad) / Slots(); }
  double Top() const { return top_; }

 private:
  double Slots(int less = 0) const { return static_cast<double>(count_) + less; }

  const ChartFrame& frame_;
  double top_ = 1;
  std::size_t count_ = 0;
};

void AppendStart(std::string& out, const ChartFrame& frame, const Plot& plot, bool bars) {
  const std::string w = std::to_string(frame.width);
  const std::string h = std::to_string(frame.height);
  out += "<svg width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" role=\"img\"><title>" + EscapeHtml(frame.title) + "</title>";
  if (frame.gradeBands) {
    double from = 0;
    for (const Grade& grade : Grades()) {
      if (from >= plot.Top()) break;
      const double to = std::min<double>(grade.upTo, plot.Top());
      out += "<rect x=\"" + std::to_string(frame.left) + "\" y=\"" + At(plot.Y(to)) +
             "\" width=\"" + At(frame.width - frame.left - kPad) + "\" height=\"" +
             At(plot.Y(from) - plot.Y(to)) + "\" fill=\"" + std::string(grade.colour) +
             "\" fill-opacity=\".18\"/>";
      from = grade.upTo;
    }
  }
  for (const double v : frame.valueLabels) {
    if (v > plot.Top()) continue;
    const std::string y = At(plot.Y(v));
    out += "<line x1=\"" + std::to_string(frame.left) + "\" y1=\"" + y + "\" x2=\"" + w +
           "\" y2=\"" + y + "\" stroke=\"#ccc\" stroke-dasharray=\"2 2\"/><text x=\"" +
           std::to_string(frame.left - 3) + "\" y=\"" + At(plot.Y(v) + 3) +
           "\" text-anchor=\"end\" font-size=\"10\" fill=\"#555\">" + Label(v) + "</text>";
  }
  for (const auto& [index, text] : frame.timeLabels) {
    out += "<text x=\"" + At(plot.X(index, bars)) + "\" y=\"" + At(plot.Bottom() + 12) +
           "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#555\">" + EscapeHtml(text) +
           "</text>";
  }
  const std::string base = At(plot.Bottom() + 0.5);
  out += "<line x1=\"" + std::to_string(frame.left) + "\" y1=\"" + base + "\" x2=\"" + w +
         "\" y2=\"" + base + "\" stroke=\"#ddd\"/>";
}

}  // namespace

void AppendLineChart(std::string& out, const ChartFrame& frame,
                     std::span<const ChartPoint> points) {
  const Plot plot(frame, points);
  AppendStart(out, frame, plot, false);
  std::string dots;  // drawn over the lines
  std::string line;
  std::size_t inLine = 0;
  const auto flush = [&] {
    if (inLine > 1) {
      out +=
          "<polyline fill=\"none\" stroke=\"#555\" stroke-width=\"1.2\" points=\"" + line + "\"/>";
    }
    line.clear();
    inLine = 0;
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ChartPoint& p = points[i];
    if (!p.value) {
      flush();
      continue;
    }
    const std::string x = At(plot.X(i, false));
    const std::string y = At(plot.Y(*p.value));
    if (!line.empty()) line += ' ';
    line += x + "," + y;
    ++inLine;
    dots += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" + At(frame.radius) + "\" fill=\"" +
            std::string(p.fill) + "\" stroke=\"#555\" stroke-width=\".5\"><title>" +
            EscapeHtml(p.tip) + "</title></circle>";
  }
  flush();
  out += dots;
  out += "</svg>";
}

void AppendBarChart(std::string& out, const ChartFrame& frame, std::span<const ChartPoint> points) {
  const Plot plot(frame, points);
  AppendStart(out, frame, plot, true);
  const double width = plot.Slot() * 0.7;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ChartPoint& p = points[i];
    // A day without a value keeps a grey stub, so it can still be pointed at.
    const double top = p.value ? plot.Y(*p.value) : plot.Bottom() - 2;
    out += "<rect x=\"" + At(plot.X(i, true) - width / 2) + "\" y=\"" + At(top) + "\" width=\"" +
           At(width) + "\" height=\"" + At(plot.Bottom() - top) + "\" fill=\"" +
           std::string(p.value ? p.fill : "#ccc") +
           "\" stroke=\"#555\" stroke-width=\".5\"><title>" + EscapeHtml(p.tip) + "</title></rect>";
  }
  out += "</svg>";
}

}  // namespace hazeboard::service
