/*
 * Renders one city's HTML page from its latest report and its rated history. CityPage gets 72
 * rated hours and 30 rated days under the chosen standard's breakpoints, then appends its sections
 * in a fixed order: the header notes, the current report, the station table, the AQI chart, one
 * chart per pollutant, the daily bar chart and the 24-hour table. The chart sections turn hours or
 * days into ChartPoint vectors and pass them with a ChartFrame to the SVG chart writers. A point
 * with no value is pushed as an empty point rather than skipped, so indices stay aligned with the
 * label positions.
 */
#include "pages/city_page.h"

#include <algorithm>
#include <vector>

#include "history/rated_history.h"
#include "index/grade.h"
#include "pages/page_parts.h"
#include "pages/report_parts.h"
#include "pages/stale_mark.h"
#include "pages/svg_chart.h"
#include "text/html_escape.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kChartHours = 72;
constexpr std::size_t kChartDays = 30;
constexpr std::size_t kTableHours = 24;

constexpr std::string_view kBackLink = "<p><a href=\"/data/pm2.5/\">← 各城市空气质量</a></p>\n";

// "12-15 14:00" of a time.
std::string ShortTime(std::chrono::sys_seconds at) { return TimeText(at).substr(5, 11); }

// The tooltip text of a chart point; a missing index still gets a tooltip naming its time.
std::string AqiTip(std::string when, const std::optional<int>& aqi) {
  if (!aqi) return when + " 无指数";
  return when + " AQI " + std::to_string(*aqi) + " " + std::string(GradeOf(*aqi).name);
}

// A chart of the page, with room for its labels on the left and below.
ChartFrame PageChart(int width, int height, double top, std::string title,
                     std::vector<std::pair<std::size_t, std::string>> timeLabels) {
  // Every chart has fixed left and bottom margins for its labels. `top` is the least value the
  // scale reaches, which a pollutant chart raises to its data maximum.
  ChartFrame frame;
  frame.width = width;
  frame.height = height;
  frame.left = 34;
  frame.bottom = 16;
  frame.top = top;
  frame.title = std::move(title);
  frame.timeLabels = std::move(timeLabels);
  return frame;
}

// Labels the first point of each day, at 00:00.
std::vector<std::pair<std::size_t, std::string>> DayStarts(const std::vector<RatedHour>& hours) {
  // The labels hold the point index and "MM-DD". The text offsets assume TimeText gives
  // "YYYY-MM-DD HH:MM…": for "2015-12-15 00:00:00", characters 11–15 are "00:00" and 5–9 are
  // "12-15". Hours missing from the list get no label, so a day whose midnight hour is absent is
  // not labelled.
  std::vector<std::pair<std::size_t, std::string>> labels;
  for (std::size_t i = 0; i < hours.size(); ++i) {
    const std::string time = TimeText(hours[i].at);
    if (time.substr(11, 5) == "00:00") labels.emplace_back(i, time.substr(5, 5));
  }
  return labels;
}

}  // namespace

// Writes the current AQI block, the grade advice and a one-row table of every pollutant. A stale
// report keeps its number and grade name but drops the grade colour for the stale class, and it
// adds kStaleNote after the time.
void AppendNow(std::string& out, const CityReport& city, bool stale) {
  const auto& aqi = city.quality.aqi;
  out += "<div class=\"now\">";
  if (aqi) {
    out += stale ? std::string("<span class=\"aqi stale\">")
                 : "<span class=\"aqi\" style=\"" + GradeStyle(*aqi) + "\">";
    out += "AQI " + std::to_string(*aqi) + " " + std::string(GradeOf(*aqi).name) +
           "</span><span>首要污染物 " + EscapeHtml(city.quality.core) + "</span>";
  } else {
    out += "<span class=\"aqi\">AQI " + std::string(kNotAvailable) + "</span>";
  }
  out += stale ? "<span class=\"stale\">时间 " : "<span>时间 ";
  out += EscapeHtml(city.latest.time);
  if (stale) out += kStaleNote;
  out += "</span></div>\n<p>";
  // Without an index there is no grade to take advice from, so a fixed note stands in.
  out += aqi ? GradeOf(*aqi).advice : std::string_view("暂无指数。");
  out += "</p>\n<table>\n<thead><tr>";
  for (const Pollutant p : kPollutants) out += "<th>" + std::string(PollutantName(p)) + "</th>";
  out += "</tr></thead>\n<tbody><tr>";
  for (const Pollutant p : kPollutants) {
    AppendPollutantCell(out, city.latest.values, city.quality, p);
  }
  out += "</tr></tbody>\n</table>\n";
}

// The AQI is plotted on a scale reaching at least 150, with a value label at each grade's upper
// bound and grade bands behind it. Hours without an index stay in the series as gaps, still with a
// tooltip.
void AppendAqiChart(std::string& out, const std::vector<RatedHour>& hours) {
  std::vector<ChartPoint> points;
  for (const RatedHour& hour : hours) {
    const auto& aqi = hour.quality.aqi;
    if (!aqi) {
      points.push_back({std::nullopt, AqiTip(ShortTime(hour.at), aqi), {}});
      continue;
    }
    points.push_back({*aqi, AqiTip(ShortTime(hour.at), aqi), GradeOf(*aqi).colour});
  }
  ChartFrame frame = PageChart(760, 220, 150, "近72小时 AQI", DayStarts(hours));
  frame.radius = 2.5;
  frame.gradeBands = true;
  for (const Grade& grade : Grades()) frame.valueLabels.push_back(grade.upTo);
  out += "<h2>近72小时 AQI</h2>\n<div id=\"aqi-72h\">";
  AppendLineChart(out, frame, points);
  out += "</div>\n";
}

namespace {

// One small chart per pollutant over the same hours. Concentrations are held in micro-units and
// divided by kMicrosPerUnit for plotting, while the tooltip shows FormatMicros of the raw value.
void AppendPollutantCharts(std::string& out, const std::vector<RatedHour>& hours) {
  out += "<h2>近72小时各污染物</h2>\n<div class=\"charts\" id=\"pollutants-72h\">\n";
  // The same hours on every chart: their labels and tooltip times are made once.
  const auto labels = DayStarts(hours);
  std::vector<std::string> times;
  for (const RatedHour& hour : hours) times.push_back(ShortTime(hour.at));
  for (const Pollutant p : kPollutants) {
    const std::string name(PollutantName(p));
    const std::string unit(PollutantUnit(p));
    std::vector<ChartPoint> points;
    // The data maximum, starting at 0, so a pollutant with no values falls back to the frame's own
    // top.
    double top = 0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      const RatedHour& hour = hours[i];
      // An hour with no value set at all counts as missing for every pollutant.
      const auto& value = hour.values ? (*hour.values)[IndexOf(p)] : std::nullopt;
      if (!value) {
        points.push_back({std::nullopt, {}, {}});
        continue;
      }
      const double v = static_cast<double>(*value) / static_cast<double>(kMicrosPerUnit);
      top = std::max(top, v);
      points.push_back(
          {v, times[i] + " " + name + " " + FormatMicros(*value) + " " + unit, "#fff"});
    }
    // CO gets a scale of at least 1 and the others at least 10. The single value label is the
    // larger of that floor and the data maximum, e.g. 7.3 CO shows 7.3 and 0.4 CO shows 1.
    ChartFrame frame = PageChart(360, 110, p == Pollutant::Co ? 1.0 : 10.0,
                                 "近72小时 " + name + "（" + unit + "）", labels);
    frame.valueLabels.push_back(std::max(frame.top, top));
    out += "<div><h3>" + name + " <small>" + unit + "</small></h3>";
    AppendLineChart(out, frame, points);
    out += "</div>\n";
  }
  out += "</div>\n";
}

// A bar per day for the daily AQI, with grade-bound labels as on the hourly chart; days without a
// daily value are empty bars with a tooltip.
void AppendDailyChart(std::string& out, const std::vector<RatedDay>& days) {
  std::vector<ChartPoint> points;
  std::vector<std::pair<std::size_t, std::string>> labels;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const std::string date = DateText(days[i].date);
    const auto& aqi = days[i].daily.quality.aqi;
    // Labels every fifth day, counted back from the last so the newest day is always labelled:
    // with 30 days, (30 − 1) % 5 is 4, so days 4, 9, …, 29 get "MM-DD".
    if (i % 5 == (days.size() - 1) % 5) labels.emplace_back(i, date.substr(5));
    if (!aqi) {
      points.push_back({std::nullopt, date + " 无日均值", {}});
      continue;
    }
    points.push_back({*aqi, AqiTip(date, aqi), GradeOf(*aqi).colour});
  }
  ChartFrame frame = PageChart(760, 200, 150, "近30天 日 AQI", std::move(labels));
  for (const Grade& grade : Grades()) frame.valueLabels.push_back(grade.upTo);
  out += "<h2>近30天 日 AQI</h2>\n<div id=\"daily-30d\">";
  AppendBarChart(out, frame, points);
  out += "</div>\n";
}

}  // namespace

// Rows run newest first from the end of `hours`, at most kTableHours of them; fewer hours give a
// shorter table.
void AppendLastHours(std::string& out, const std::vector<RatedHour>& hours) {
  out +=
      "<h2>近24小时</h2>\n<div class=\"table-box\">\n<table id=\"hours\">\n<thead><tr>"
      "<th>时间</th><th>AQI</th><th>等级</th><th>首要污染物</th>";
  for (const Pollutant p : kPollutants) out += "<th>" + std::string(PollutantName(p)) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  // Newest first, as a reader looks for the latest hour.
  const std::size_t shown = std::min(kTableHours, hours.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const RatedHour& hour = hours[hours.size() - 1 - i];
    out += "<tr><td class=\"time\">" + TimeText(hour.at) + "</td>";
    if (const auto& aqi = hour.quality.aqi) {
      out += "<td class=\"num\">" + std::to_string(*aqi) + "</td>";
      AppendGradeCell(out, *aqi);
      out += "<td>" + EscapeHtml(hour.quality.core) + "</td>";
    } else {
      // Three placeholder cells keep the row aligned with the AQI, grade and primary-pollutant
      // headers.
      for (int cell = 0; cell < 3; ++cell) out += "<td>" + std::string(kNotAvailable) + "</td>";
    }
    for (const Pollutant p : kPollutants) AppendPollutantCell(out, hour.values, hour.quality, p);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</div>\n";
}

// Both histories are taken under the same breakpoint table as the chosen standard. The three
// hourly sections share one `hours` vector, so they show the same hours.
std::string CityPage(const DataSet& data, const CityReport& city, Standard standard,
                     std::string_view stationTable) {
  const BreakpointTable& table = BreakpointsOf(standard);
  const std::vector<RatedHour> hours = HourHistory(data, city, table, kChartHours);
  const std::vector<RatedDay> days = DayHistory(data, city, table, kChartDays);
  const std::string name = EscapeHtml(city.latest.city);

  std::string out;
  // The title is passed unescaped while the heading below uses the escaped name; AppendPageStart
  // is left to handle its own text.
  AppendPageStart(out, city.latest.city + " 空气质量");
  out += kBackLink;
  out += "<h1>" + name + " 空气质量</h1>\n";
  AppendSampleBanner(out, data.Sample());
  out += "<p class=\"note\">指数按 " + std::string(StandardName(standard)) +
         " 计算；日 AQI 取 24 小时均值与臭氧日最大 1 小时值、日最大 8 小时均值，"
         "某污染物当日不足 20 个小时值时不计。</p>\n";
  AppendNow(out, city);
  out += stationTable;
  AppendAqiChart(out, hours);
  AppendPollutantCharts(out, hours);
  AppendDailyChart(out, days);
  AppendLastHours(out, hours);
  out += "</body>\n</html>\n";
  return out;
}

// `malformed` picks the message: true for a city parameter that is missing or cannot be decoded,
// false for a city that has no data.
std::string NoCityPage(bool malformed) {
  std::string out;
  AppendPageStart(out, "未找到城市");
  out += malformed ? "<p>city 参数缺失或无法解码。</p>\n" : "<p>没有这个城市的数据。</p>\n";
  out += kBackLink;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace hazeboard::service
