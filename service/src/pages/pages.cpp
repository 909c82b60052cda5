#include "pages/pages.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "index/grade.h"
#include "index/pollutant.h"
#include "text/html_escape.h"

namespace hazeboard::service {
namespace {

constexpr std::string_view kNotAvailable = "—";

constexpr std::string_view kPageStyle = R"(
body { font-family: "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
.sample { background: #fff3c4; border: 1px solid #e0b800; padding: .5em .8em; font-weight: bold; }
.note { color: #555; }
table { border-collapse: collapse; font-size: .9em; }
th, td { border: 1px solid #ccc; padding: .25em .45em; vertical-align: top; }
th { background: #f0f0f0; position: sticky; top: 0; }
th small { display: block; font-weight: normal; color: #666; white-space: normal; min-width: 7em; }
.table-box { overflow-x: auto; max-width: 100%; }
td.rank { text-align: right; color: #555; }
td.city, td.time, th { white-space: nowrap; }
td.num { text-align: right; white-space: nowrap; }
td.num small { display: block; color: #666; }
td.num small.why { white-space: normal; min-width: 6em; }
td.grade { white-space: nowrap; font-weight: bold; }
td.advice { min-width: 16em; }
button { font: inherit; cursor: pointer; }
)";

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

struct VersionParts {
  std::vector<std::string_view> parts;  // digits, leading zeros removed
};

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
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void AppendPageStart(std::string& out, std::string_view title) {
  out += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // An empty inline icon, so a browser does not ask for /favicon.ico and log its 404.
  out += "<link rel=\"icon\" href=\"data:,\">\n<title>";
  out += EscapeHtml(title);
  out += "</title>\n<style>";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n";
}

// "HH:00" of the hour `back` hours before `latest`.
std::string HourText(std::chrono::sys_seconds latest, std::size_t back) {
  const auto at = latest - std::chrono::hours{back};
  const auto hour =
      std::chrono::floor<std::chrono::hours>(at - std::chrono::floor<std::chrono::days>(at))
          .count();
  return std::string{static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)} +
         ":00";
}

// A line of the 24 hourly values; missing hours break it. Each point names its hour and AQI
// on hover.
void AppendSparkline(std::string& out, const CityReport& city) {
  constexpr int kStep = 5;
  constexpr int kLeft = 2;
  constexpr int kBottom = 30;
  constexpr int kHeight = 28;
  const auto& values = city.lastDay;
  int scale = 100;
  for (const auto& v : values) {
    if (v) scale = std::max(scale, *v);
  }
  std::string title = "近24小时 AQI：";
  std::string lines;
  std::string dots;  // drawn over the lines
  std::string points;
  std::size_t pointCount = 0;
  const auto flush = [&] {
    if (pointCount > 1) {
      lines += "<polyline fill=\"none\" stroke=\"#555\" stroke-width=\"1.2\" points=\"" + points +
               "\"/>";
    }
    points.clear();
    pointCount = 0;
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) title += ' ';
    if (!values[i]) {
      title += kNotAvailable;
      flush();
      continue;
    }
    title += std::to_string(*values[i]);
    const int x = kLeft + static_cast<int>(i) * kStep;
    const int y = kBottom - *values[i] * kHeight / scale;
    if (!points.empty()) points += ' ';
    points += std::to_string(x) + "," + std::to_string(y);
    ++pointCount;
    const std::string_view fill = GradeOf(*values[i]).colour;
    dots += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) +
            "\" r=\"2\" fill=\"" + std::string(fill) +
            "\" stroke=\"#555\" stroke-width=\".5\"><title>" +
            HourText(city.latest.at, values.size() - 1 - i) + " AQI " + std::to_string(*values[i]) +
            "</title></circle>";
  }
  flush();
  out += "<svg width=\"120\" height=\"32\" viewBox=\"0 0 120 32\" role=\"img\"><title>";
  out += EscapeHtml(title);
  out += "</title><line x1=\"0\" y1=\"30.5\" x2=\"120\" y2=\"30.5\" stroke=\"#ddd\"/>";
  out += lines;
  out += dots;
  out += "</svg>";
}

void AppendPollutantCell(std::string& out, const CityReport& city, Pollutant p) {
  const auto& value = city.latest.values[IndexOf(p)];
  if (!value) {
    out += "<td class=\"num\">" + std::string(kNotAvailable) + "</td>";
    return;
  }
  out += "<td class=\"num\">" + FormatMicros(*value) + "<small>";
  if (const auto& index = city.quality.subIndex[IndexOf(p)]) {
    out += "IAQI " + std::to_string(*index);
    if (p == Pollutant::So2 && city.quality.so2FromDailyMean) {
      out += "</small><small class=\"why\">按24小时均值";
    }
  } else {
    out += "超出8小时分级";
  }
  out += "</small></td>";
}

// Ranks by AQI ascending; equal indices share a rank. Cities without an index come last.
std::vector<const CityReport*> Ranking(const std::vector<CityReport>& cities) {
  std::vector<const CityReport*> order;
  for (const CityReport& city : cities) order.push_back(&city);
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
  out += "<tr data-city=\"" + name + "\" data-aqi=\"" + std::to_string(aqi.value_or(-1)) +
         "\"><td class=\"rank\">" + std::string(rank) + "</td><td class=\"city\">" + name + "</td>";
  if (aqi) {
    const Grade& grade = GradeOf(*aqi);
    out += "<td class=\"num\">" + std::to_string(*aqi) + "</td>";
    out += "<td class=\"grade\" style=\"background:" + std::string(grade.colour) +
           ";color:" + (grade.darkColour ? "#fff" : "#000") + "\">" + std::string(grade.name) +
           "</td>";
    out += "<td>" + EscapeHtml(city.quality.core) + "</td>";
  } else {
    out += "<td class=\"num\">" + std::string(kNotAvailable) + "</td><td>" +
           std::string(kNotAvailable) + "</td><td>" + std::string(kNotAvailable) + "</td>";
  }
  out += "<td class=\"time\">" + EscapeHtml(city.latest.time) + "</td>";
  for (const Pollutant p : kPollutants) AppendPollutantCell(out, city, p);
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
  for (const int aqi : {50, 100, 150, 200, 300, 500}) {
    const Grade& grade = GradeOf(aqi);
    out += "<tr><td class=\"num\">" + std::to_string(from) + "–" + std::to_string(aqi) + "</td>";
    out += "<td class=\"grade\" style=\"background:" + std::string(grade.colour) +
           ";color:" + (grade.darkColour ? "#fff" : "#000") + "\">" + std::string(grade.name) +
           "</td><td>" + std::string(grade.advice) + "</td></tr>\n";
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
    if (const int order = CompareNumbers(x, y); order != 0) {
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
  if (qq.status != FormValue::Status::Found || qq.value.empty()) {
    out += "（未提供）";
  } else if (std::string_view(qq.value).starts_with(kProgramCode)) {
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
  if (data.Sample()) {
    out += "<p class=\"sample\">样例数据：以下数值由脚本生成，仅作演示，并非真实监测结果。</p>\n";
  }
  out += "<p class=\"note\">" + std::to_string(data.Cities().size()) + " 个城市，数据时间 " +
         EscapeHtml(data.DataTime().empty() ? kNotAvailable : data.DataTime()) + "；指数按 " +
         std::string(StandardName(standard)) + " 计算，浓度单位 µg/m³（CO 为 mg/m³）。";
  if (standard == Standard::Hj633_2026) {
    out +=
        "该分级为暂行：依据 2025 年 12 月的征求意见稿，PM2.5 在 IAQI 100 处取 60 µg/m³"
        "（征求意见稿的数值），PM10 取 120 µg/m³（在正式文本发布前为本服务的假设）。";
  }
  out += "</p>\n";
  out +=
      "<p><label>筛选城市 <input id=\"filter\" type=\"search\" placeholder=\"输入城市名\">"
      "</label></p>\n";
  out +=
      "<div class=\"table-box\">\n<table id=\"cities\">\n<thead><tr><th>排名</th><th>城市</th>"
      "<th aria-sort=\"ascending\"><button id=\"sort-aqi\" type=\"button\" "
      "title=\"按 AQI 排序\">AQI ↑</button></th><th>等级</th><th>首要污染物</th><th>时间</th>";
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
  out += "<script>";
  out += kTableScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace hazeboard::service
