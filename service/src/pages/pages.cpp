/*
 * Renders the update page and the backup city table page as complete HTML strings. The table page
 * orders cities with Ranking and writes one row each through AppendCityRow, which adds a 24-hour
 * sparkline. It then adds the grade legend and an inline script that re-sorts and filters the rows
 * in the browser from their data-aqi and data-city attributes. CheckForUpdate splits both versions
 * with SplitVersion and compares each part as a digit string, so parts of any length compare
 * without overflow.
 */
#include "pages/pages.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "index/grade.h"
#include "index/pollutant.h"
#include "pages/page_parts.h"
#include "pages/svg_chart.h"
#include "text/html_escape.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

// The page arrives as a ranking, cleanest first; the button turns it round and back. Cities
// without an index stay at the end either way.
constexpr std::string_view kTableScript = R"(
(function () {
  var body = document.querySelector('#cities tbody');
  var rows = Array.prototype.slice.call(body.rows);
  var button = document.getElementById('sort-aqi');
  var heading = button.parentNode;
  var descending = false;
  button.addEventListener('click', function () {
    descending = !descending;
    rows.sort(function (a, b) {
      var x = Number(a.dataset.aqi), y = Number(b.dataset.aqi);
      if (x < 0 || y < 0) return (x < 0) - (y < 0);
      return descending ? y - x : x - y;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    button.textContent = descending ? 'AQI ↓' : 'AQI ↑';
    heading.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
  });
  var filter = document.getElementById('filter');
  filter.addEventListener('input', function () {
    var text = filter.value.trim().toLowerCase();
    rows.forEach(function (row) {
      row.hidden = text !== '' && row.dataset.city.toLowerCase().indexOf(text) < 0;
    });
  });
})();
)";

// The parts are views into the text passed to SplitVersion, so that text must outlive them.
struct VersionParts {
  std::vector<std::string_view> parts;  // digits, leading zeros removed
};

// Splits on dots. An empty part or any non-digit, as in "1..2", "1.a" or an empty text, rejects
// the whole text. "007" is kept as "7" and "000" as "0", since one digit always stays.
std::optional<VersionParts> SplitVersion(std::string_view text) {
  VersionParts version;
  while (true) {
    const std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    if (part.empty() ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    version.parts.push_back(part);
    if (dot == std::string_view::npos) return version;
    text.remove_prefix(dot + 1);
  }
}

// Numeric order of digit strings without leading zeros, of any length.
int CompareNumbers(std::string_view a, std::string_view b) {
  // A longer digit string is the larger number, so "10" beats "9"; at equal lengths, text order
  // matches numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// A line of the 24 hourly values; missing hours break it. Each point names its hour and AQI
// on hover.
void AppendSparkline(std::string& out, const CityReport& city) {
  ChartFrame frame;
  std::vector<ChartPoint> points;
  std::string title = "近24小时 AQI：";
  for (std::size_t i = 0; i < city.lastDay.size(); ++i) {
    const auto& aqi = city.lastDay[i];
    if (i > 0) title += ' ';
    title += aqi ? std::to_string(*aqi) : std::string(kNotAvailable);
    // Point i lies back hours before the latest hour: with 24 points the first is 23 hours earlier
    // and the last is the latest itself.
    const auto back = static_cast<std::chrono::hours::rep>(city.lastDay.size() - 1 - i);
    const auto at = city.latest.at - std::chrono::hours{back};
    if (!aqi) {
      points.push_back({});
      continue;
    }
    // The five characters of TimeText from position 11 label the point, followed by its AQI, and
    // the point is drawn in its grade's colour.
    points.push_back(
        {*aqi, TimeText(at).substr(11, 5) + " AQI " + std::to_string(*aqi), GradeOf(*aqi).colour});
  }
  frame.title = std::move(title);
  AppendLineChart(out, frame, points);
}

// Ranks by AQI ascending; equal indices share a rank. Cities without an index come last.
std::vector<const CityReport*> Ranking(const std::vector<CityReport>& cities) {
  std::vector<const CityReport*> order;
  for (const CityReport& city : cities) order.push_back(&city);
  // Indexed cities come first, then lower AQI, then city name, so the order does not depend on
  // input order unless names tie too.
  std::stable_sort(order.begin(), order.end(), [](const CityReport* a, const CityReport* b) {
    const auto& x = a->quality.aqi;
    const auto& y = b->quality.aqi;
    if (x.has_value() != y.has_value()) return x.has_value();
    if (x != y) return x < y;
    return a->latest.city < b->latest.city;
  });
  return order;
}

void AppendCityRow(std::string& out, const CityReport& city, std::string_view rank) {
  const std::string name = EscapeHtml(city.latest.city);
  const auto& aqi = city.quality.aqi;
  // A city without an index gets data-aqi -1, which the script uses to keep such rows last in
  // either direction.
  out += "<tr data-city=\"" + name + "\" data-aqi=\"" + std::to_string(aqi.value_or(-1)) +
         "\"><td class=\"rank\">" + std::string(rank) + "</td><td class=\"city\"><a href=\"" +
         EscapeHtml(CityPageAddress(city.latest.city)) + "\">" + name + "</a></td>";
  if (aqi) {
    out += "<td class=\"num\">" + std::to_string(*aqi) + "</td>";
    AppendGradeCell(out, *aqi);
    out += "<td>" + EscapeHtml(city.quality.core) + "</td>";
  } else {
    // Three dashes fill the AQI, grade and primary-pollutant columns, so the row keeps the
    // header's column count.
    out += "<td class=\"num\">" + std::string(kNotAvailable) + "</td><td>" +
           std::string(kNotAvailable) + "</td><td>" + std::string(kNotAvailable) + "</td>";
  }
  out += "<td class=\"time\">" + EscapeHtml(city.latest.time) + "</td>";
  for (const Pollutant p : kPollutants) {
    AppendPollutantCell(out, city.latest.values, city.quality, p);
  }
  out += "<td>";
  AppendSparkline(out, city);
  out += "</td><td class=\"advice\">";
  out += aqi ? GradeOf(*aqi).advice : std::string_view("暂无指数。");
  out += "</td></tr>\n";
}

void AppendGradeLegend(std::string& out) {
  out +=
      "<h2>分级与建议</h2>\n<table>\n<thead><tr><th>AQI</th><th>等级</th><th>建议</th>"
      "</tr></thead>\n<tbody>\n";
  int from = 0;
  // Each upper bound picks its grade, and the next range starts one above it: 0–50, 51–100, and so
  // on up to 301–500.
  for (const int aqi : {50, 100, 150, 200, 300, 500}) {
    out += "<tr><td class=\"num\">" + std::to_string(from) + "–" + std::to_string(aqi) + "</td>";
    AppendGradeCell(out, aqi);
    out += "<td>" + std::string(GradeOf(aqi).advice) + "</td></tr>\n";
    from = aqi + 1;
  }
  out += "</tbody>\n</table>\n";
}

}  // namespace

UpdateVerdict CheckForUpdate(std::string_view installed, std::string_view latest) {
  const auto a = SplitVersion(installed);
  const auto b = SplitVersion(latest);
  if (!a || !b) return UpdateVerdict::Unknown;
  const std::size_t count = std::max(a->parts.size(), b->parts.size());
  for (std::size_t i = 0; i < count; ++i) {
    // A missing part counts as 0: 1.0 is 1.0.0.
    const std::string_view x = i < a->parts.size() ? a->parts[i] : "0";
    const std::string_view y = i < b->parts.size() ? b->parts[i] : "0";
    // The first differing part decides. Installed 1.0.9 against latest 1.0.10 compares "9" with
    // "10" and gives Available.
    if (const int order = CompareNumbers(x, y); order != 0) {
      // An installed version newer than the latest is reported as UpToDate as well.
      return order < 0 ? UpdateVerdict::Available : UpdateVerdict::UpToDate;
    }
  }
  return UpdateVerdict::UpToDate;
}

std::string UpdatePage(const FormValue& qq, std::string_view latestVersion) {
  std::string out;
  AppendPageStart(out, "Hazeboard 更新");
  out += "<h1>Hazeboard 更新</h1>\n<dl>\n<dt>您的版本</dt><dd>";
  std::string_view installed;
  bool known = false;
  // A missing or empty qq, or one not starting with the program code, is shown with a note and
  // leaves the verdict Unknown.
  if (qq.status != FormValue::Status::Found || qq.value.empty()) {
    out += "（未提供）";
  } else if (std::string_view(qq.value).starts_with(kProgramCode)) {
    // The version is whatever follows the code: "PM2.52.1" gives "2.1".
    installed = std::string_view(qq.value).substr(kProgramCode.size());
    known = true;
    out += EscapeHtml(installed);
  } else {
    out += EscapeHtml(qq.value) + "（未识别的程序）";
  }
  out += "</dd>\n<dt>最新版本</dt><dd>" + EscapeHtml(latestVersion) + "</dd>\n</dl>\n<p>";
  switch (known ? CheckForUpdate(installed, latestVersion) : UpdateVerdict::Unknown) {
    case UpdateVerdict::UpToDate:
      out += "已是最新版本，无需更新。";
      break;
    case UpdateVerdict::Available:
      out += "有新版本可用：" + EscapeHtml(latestVersion) + "。";
      break;
    case UpdateVerdict::Unknown:
      out += "无法判断是否需要更新。";
      break;
  }
  out +=
      "</p>\n<p><a href=\"/data/pm2.5/\">各城市空气质量（备用查询页）</a></p>\n</body>\n</html>\n";
  return out;
}

std::string CityTablePage(const DataSet& data, Standard standard) {
  std::string out;
  AppendPageStart(out, "各城市空气质量");
  out += "<h1>各城市空气质量</h1>\n";
  AppendSampleBanner(out, data.Sample());
  // An empty data time is shown as a dash.
  out += "<p class=\"note\">" + std::to_string(data.Cities().size()) + " 个城市，数据时间 " +
         EscapeHtml(data.DataTime().empty() ? kNotAvailable : data.DataTime()) + "；指数按 " +
         std::string(StandardName(standard)) + " 计算，浓度单位 µg/m³（CO 为 mg/m³）。";
  if (standard == Standard::Hj633_2026) {
    out +=
        "该分级为暂行：依据 2025 年 12 月的征求意见稿，PM2.5 在 IAQI 100 处取 60 µg/m³"
        "（征求意见稿的数值），PM10 取 120 µg/m³（在正式文本发布前为本服务的假设）。";
  }
  out += "</p>\n<p><a href=\"/data/pm2.5/map\">监测点地图</a></p>\n";
  out +=
      "<p><label>筛选城市 <input id=\"filter\" type=\"search\" placeholder=\"输入城市名\">"
      "</label></p>\n";
  out +=
      "<div class=\"table-box\">\n<table id=\"cities\">\n<thead><tr><th>排名</th><th>城市</th>"
      "<th aria-sort=\"ascending\"><button id=\"sort-aqi\" type=\"button\" "
      "title=\"按 AQI 排序\">AQI ↑</button></th><th>等级</th><th>首要污染物</th><th>时间</th>";
  // Header cells follow the same kPollutants order that AppendPollutantCell follows in each row,
  // so the columns line up.
  for (const Pollutant p : kPollutants) {
    out += "<th>" + std::string(PollutantName(p));
    if (p == Pollutant::O3_8h) out += "<small>8小时均值，不计入 AQI</small>";
    out += "</th>";
  }
  out += "<th>近24小时</th><th>建议</th></tr></thead>\n<tbody>\n";
  std::size_t position = 0;
  std::string rank;
  std::optional<int> previous;
  for (const CityReport* city : Ranking(data.Cities())) {
    // A rank is the 1-based position of the first city with that AQI, so AQIs 35, 40, 40, 52 rank
    // 1, 2, 2, 4. Cities without an index get a dash.
    ++position;
    const auto& aqi = city->quality.aqi;
    if (!aqi) {
      rank = kNotAvailable;
    } else if (aqi != previous) {
      rank = std::to_string(position);
    }
    previous = aqi;
    AppendCityRow(out, *city, rank);
  }
  out += "</tbody>\n</table>\n</div>\n";
  AppendGradeLegend(out);
  // The script comes last, so the table, button and filter input it looks up already exist when it
  // runs.
  out += "<script>";
  out += kTableScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace hazeboard::service
