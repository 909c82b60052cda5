/*
 * Renders a station's page, the stations table on a city's page, and the page for an unknown or
 * malformed code. Rows and pages consult the StaleMark, so a station whose latest hour is old is
 * greyed and noted instead of coloured by grade. A station's page draws the latest hour, a chart
 * and the last hours from a history limited by kChartHours and rated under the chosen standard.
 */
#include "pages/station_pages.h"

#include <vector>

#include "history/rated_history.h"
#include "index/grade.h"
#include "pages/page_parts.h"
#include "pages/report_parts.h"
#include "pages/station_replies.h"
#include "text/form_value.h"
#include "text/html_escape.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kChartHours = 72;

constexpr std::string_view kBackLink = "<p><a href=\"/data/pm2.5/\">← 各城市空气质量</a></p>\n";

// The station's name, or its code when the list does not name it.
std::string_view Label(const Station& station) {
  return station.Name().empty() ? std::string_view(station.code) : station.Name();
}

void AppendStationRow(std::string& out, const Station& station, const StaleMark& staleMark) {
  const bool stale = staleMark.Stale(station.report);
  // For a stale row the class attribute is spliced inside the data-code quotes, closing data-code
  // and opening class="stale".
  out += "<tr data-code=\"" + EscapeHtml(station.code) + (stale ? "\" class=\"stale" : "") +
         "\"><td class=\"city\"><a href=\"" + EscapeHtml(StationPageAddress(station.code)) + "\">" +
         EscapeHtml(Label(station)) + "</a></td><td>" + EscapeHtml(station.code) + "</td><td>";
  // An unlisted station shows a dash in the control column; a listed one shows yes or no.
  out += station.listed == nullptr ? kNotAvailable : station.listed->control ? "是" : "否";
  out += "</td>";
  const CityReport* report = station.report;
  if (report == nullptr) {
    // Four cells for time, AQI, grade and primary pollutants, plus one per pollutant, fill the row
    // when the station has no hours.
    for (int cell = 0; cell < 4 + static_cast<int>(kPollutantCount); ++cell) {
      out += "<td>" + std::string(kNotAvailable) + "</td>";
    }
    out += "</tr>\n";
    return;
  }
  out += "<td class=\"time\">" + EscapeHtml(report->latest.time);
  if (stale) out += kStaleNote;
  out += "</td>";
  if (const auto& aqi = report->quality.aqi) {
    out += "<td class=\"num\">" + std::to_string(*aqi) + "</td>";
    // A stale row names its grade without the grade's colours, so the greyed row style shows
    // through.
    if (stale) {
      out += "<td class=\"grade\">" + std::string(GradeOf(*aqi).name) + "</td>";
    } else {
      AppendGradeCell(out, *aqi);
    }
    out += "<td>" + EscapeHtml(report->quality.core) + "</td>";
  } else {
    for (int cell = 0; cell < 3; ++cell) out += "<td>" + std::string(kNotAvailable) + "</td>";
  }
  for (const Pollutant p : kPollutants) {
    AppendPollutantCell(out, report->latest.values, report->quality, p);
  }
  out += "</tr>\n";
}

}  // namespace

std::string StationPageAddress(std::string_view code) {
  return "/data/pm2.5/station?code=" + EncodeFormComponent(code);
}

void AppendStationTable(std::string& out, const DataSet& data, std::string_view city,
                        const StaleMark& stale) {
  const std::vector<const Station*> stations = data.Stations().OfCity(city);
  // A city without stations gets no heading or table.
  if (stations.empty()) return;
  out += "<h2>监测点</h2>\n";
  // The page's banner speaks for the city's data: stations of the other kind say what they are.
  AppendSampleBanner(out, data.Stations().Sample() && !data.Sample());
  // Real station data shown under a sample city page gets a note saying so.
  if (data.Sample() && !data.Stations().Sample()) {
    out += "<p class=\"note\">以下监测点数值为真实监测结果，并非样例数据。</p>\n";
  }
  out +=
      "<div class=\"table-box\">\n<table id=\"stations\">\n<thead><tr>"
      "<th>监测点</th><th>编码</th><th>对照点</th><th>时间</th><th>AQI</th><th>等级</th>"
      "<th>首要污染物</th>";
  for (const Pollutant p : kPollutants) out += "<th>" + std::string(PollutantName(p)) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const Station* station : stations) AppendStationRow(out, *station, stale);
  out += "</tbody>\n</table>\n</div>\n";
}

std::string StationPageOf(const DataSet& data, const Station& station, Standard standard,
                          const StaleMark& stale) {
  const std::string label(Label(station));
  std::string out;
  AppendPageStart(out, label + " 监测点空气质量");
  out += kBackLink;
  const std::string_view city = station.City();
  // The city link is shown only when the data set can find that city.
  if (!city.empty() && data.Find(city) != nullptr) {
    out += "<p><a href=\"" + EscapeHtml(CityPageAddress(city)) + "\">← " + EscapeHtml(city) +
           " 空气质量</a></p>\n";
  }
  out += "<h1>" + EscapeHtml(label) + " 监测点空气质量</h1>\n";
  AppendSampleBanner(out, data.Stations().Sample());
  out += "<p class=\"note\">编码 " + EscapeHtml(station.code);
  if (!city.empty()) out += "；城市 " + EscapeHtml(city);
  if (station.listed != nullptr) {
    out += station.listed->control ? "；对照点" : "；非对照点";
    if (const auto& at = station.listed->position) {
      out += "；经度 " + DegreesText(at->lon) + "，纬度 " + DegreesText(at->lat);
    }
  }
  out += "；指数按 " + std::string(StandardName(standard)) + " 计算。</p>\n";
  // Without hours, the page ends after its note, with no chart or table.
  if (station.report == nullptr) {
    out += "<p>暂无该监测点的小时数据。</p>\n</body>\n</html>\n";
    return out;
  }
  // The history is read from the stations' own hours for this station's report and rated with the
  // standard's breakpoints.
  const std::vector<RatedHour> hours =
      HourHistory(data.Stations().Hours(), *station.report, BreakpointsOf(standard), kChartHours);
  AppendNow(out, *station.report, stale.Stale(station.report));
  AppendAqiChart(out, hours);
  AppendLastHours(out, hours);
  out += "</body>\n</html>\n";
  return out;
}

std::string NoStationPage(bool malformed) {
  std::string out;
  AppendPageStart(out, "未找到监测点");
  // A malformed code gets a different message from a well-formed code that has no data.
  out += malformed ? "<p>code 参数缺失或无法解码。</p>\n" : "<p>没有这个监测点的数据。</p>\n";
  out += kBackLink;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace hazeboard::service
