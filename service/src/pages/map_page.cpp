/*
 * Renders the station map as an HTML page holding an inline SVG. Each station's listed position is
 * projected with the Albers cone and scaled so that the frame from 73°E to 136°E and 17°N to 54°N
 * fills a 960-unit width. The frame's projected extent, scale and height are computed once, on
 * first use, and every later MapPosition call shares them. MapPage sorts the drawable stations
 * into city groups, each wrapped in a link to the city's page. It then writes the style, legend,
 * grid and one coloured dot per station, and names the stations that fall outside the frame.
 */
#include "pages/map_page.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "index/grade.h"
#include "pages/page_parts.h"
#include "readings/station_set.h"
#include "text/html_escape.h"

namespace hazeboard::service {
namespace {

constexpr double kWestmost = 73;
constexpr double kEastmost = 136;
constexpr double kSouthmost = 17;
constexpr double kNorthmost = 54;
constexpr double kWidth = 960;
// The margin is added on each side, in drawing units.
constexpr double kMargin = 8;
constexpr std::string_view kNoIndexColour = "#9e9e9e";
// Lighter than no index: the hour had one, but it is old.
constexpr std::string_view kStaleColour = "#dadada";

// The frame's extent on the plane, from points along its edges (a parallel bows outward).
struct Extent {
  double west, east, south, north;
};

Extent FrameExtent() {
  // Starts with far-out bounds so the first projected point replaces all four.
  Extent extent{1e9, -1e9, 1e9, -1e9};
  const auto take = [&extent](double lon, double lat) {
    const PlanePoint p = ProjectAlbersChina(lon, lat);
    extent = {std::min(extent.west, p.x), std::max(extent.east, p.x), std::min(extent.south, p.y),
              std::max(extent.north, p.y)};
  };
  // The edges are sampled every half degree because a projected parallel is an arc. Its extreme
  // may lie between the corners, so the corners alone could cut the frame short.
  for (double lon = kWestmost; lon <= kEastmost; lon += 0.5) {
    take(lon, kSouthmost);
    take(lon, kNorthmost);
  }
  for (double lat = kSouthmost; lat <= kNorthmost; lat += 0.5) {
    take(kWestmost, lat);
    take(kEastmost, lat);
  }
  return extent;
}

struct Drawing {
  Extent extent;
  double scale;
  double height;
};

const Drawing& TheDrawing() {
  static const Drawing drawing = [] {
    const Extent extent = FrameExtent();
    // The scale fits the frame's plane width into 960 minus both margins. The height follows from
    // the plane height at the same scale, plus the two margins, so the map keeps its shape.
    const double scale = (kWidth - 2 * kMargin) / (extent.east - extent.west);
    return Drawing{extent, scale, (extent.north - extent.south) * scale + 2 * kMargin};
  }();
  return drawing;
}

// One decimal, which is well below a dot's size.
std::string Coordinate(double value) {
  // Fixed notation with one decimal; 32 characters leave room for any map coordinate.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
  return std::string(buffer, end);
}

// The grade's class: g0 (优) to g5 (严重污染), or gn without an index.
std::string GradeClass(const std::optional<int>& aqi) {
  if (!aqi) return "gn";
  // The class number is the index, within Grades(), of the grade that GradeOf returns, which
  // matches the .gN rules that AppendStyle writes in the same order.
  return "g" + std::to_string(&GradeOf(*aqi) - Grades().data());
}

void AppendStyle(std::string& out) {
  // Sizes the dots through the CSS r property, so the circles carry no r attribute. Each grade's
  // fill comes from its own class.
  out += "<style>\n#map circle { r: 3.5px; stroke: #333; stroke-width: .5; }\n";
  for (std::size_t i = 0; i < Grades().size(); ++i) {
    out += ".g" + std::to_string(i) + " { fill: " + std::string(Grades()[i].colour) + "; }\n";
  }
  out +=
      ".gn { fill: " + std::string(kNoIndexColour) +
      "; }\n.stale { fill: " + std::string(kStaleColour) +
      "; }\n#map .grid { fill: none; stroke: #d8dde3; stroke-width: .7; }\n"
      "#map { background: #f6f9fc; border: 1px solid #ccc; }\n"
      ".legend { display: flex; flex-wrap: wrap; gap: .3em 1em; list-style: none; padding: 0; }\n"
      ".legend span { display: inline-block; width: .9em; height: .9em; border-radius: 50%;"
      " border: 1px solid #333; vertical-align: -.1em; margin-right: .3em; }\n</style>\n";
}

void AppendLegend(std::string& out) {
  out += "<ul class=\"legend\" id=\"legend\">";
  // Each range starts one above the previous grade's upper bound, e.g. 0–50, then 51–100.
  int from = 0;
  for (const Grade& grade : Grades()) {
    out += "<li><span style=\"background:" + std::string(grade.colour) + "\"></span>" +
           std::string(grade.name) + " " + std::to_string(from) + "–" + std::to_string(grade.upTo) +
           "</li>";
    from = grade.upTo + 1;
  }
  out += "<li><span style=\"background:" + std::string(kNoIndexColour) + "\"></span>无指数</li>";
  out += "<li><span style=\"background:" + std::string(kStaleColour) + "\"></span>已过时</li>";
  out += "</ul>\n";
}

// Meridians every 10° and parallels every 10°, so the dots have something to sit in.
void AppendGrid(std::string& out) {
  const auto line = [&out](auto point, double from, double to) {
    out += "<path class=\"grid\" d=\"";
    // One-degree steps from `from` to `to`, with a small tolerance so the end point is still
    // reached if the sum drifts. The first point starts the path (M) and the rest draw lines to it
    // (L).
    for (double t = from; t <= to + 1e-9; t += 1) {
      const PlanePoint p = point(t);
      out += (t == from ? "M" : "L") + Coordinate(p.x) + ' ' + Coordinate(p.y);
    }
    out += "\"/>\n";
  };
  for (int lon = 80; lon <= 130; lon += 10) {
    line([lon](double lat) { return MapPosition(lon, lat); }, kSouthmost, kNorthmost);
  }
  for (int lat = 20; lat <= 50; lat += 10) {
    line([lat](double lon) { return MapPosition(lon, lat); }, kWestmost, kEastmost);
  }
}

void AppendDot(std::string& out, const Station& station, const Position& at,
               const StaleMark& staleMark) {
  // A station without a report gets no index and a "no data" title. A stale one takes the stale
  // class whatever its grade, so its fill is the light grey.
  const PlanePoint p = MapPosition(at.lon, at.lat);
  const CityReport* report = station.report;
  const bool stale = staleMark.Stale(report);
  std::optional<int> aqi;
  if (report != nullptr) aqi = report->quality.aqi;
  out += "<circle data-code=\"" + EscapeHtml(station.code) + "\" data-aqi=\"" +
         (aqi ? std::to_string(*aqi) : std::string()) + "\" cx=\"" + Coordinate(p.x) + "\" cy=\"" +
         Coordinate(p.y) + "\" class=\"" + (stale ? "stale" : GradeClass(aqi)) + "\"><title>";
  // Short, as 1,500 of them add up: the code is on the dot, and a current hour's year and
  // seconds are plain. An old hour's year is not, and its grade, no longer drawn, is left out.
  out += EscapeHtml(station.Name().empty() ? station.code : station.Name());
  if (!station.City().empty()) out += " " + EscapeHtml(station.City());
  if (report == nullptr) {
    out += " 暂无数据";
  } else {
    if (aqi) {
      out += " AQI " + std::to_string(*aqi);
      if (!stale) out += " " + std::string(GradeOf(*aqi).name);
    } else {
      out += " 无指数";
    }
    const std::string_view time = report->latest.time;
    // A stale hour shows its time from the year to the minute. A current hour shows month to
    // minute, e.g. "12-15 14:00" out of "2015-12-15 14:00:00".
    out += " " + EscapeHtml(stale ? time.substr(0, 16) : time.substr(5, 11));
    if (stale) out += kStaleNote;
  }
  out += "</title></circle>";
}

// Whether the position lies in the frame the drawing shows; one outside would be drawn off it.
bool InFrame(const Position& at) {
  // Bounds are inclusive, matching the edges FrameExtent sampled.
  return at.lon >= kWestmost && at.lon <= kEastmost && at.lat >= kSouthmost && at.lat <= kNorthmost;
}

// The stations whose position lies outside the frame, named so that a wrong list is seen.
void AppendNotDrawn(std::string& out, const std::vector<const Station*>& stations) {
  if (stations.empty()) return;
  out += "<p class=\"note\" id=\"not-drawn\">" + std::to_string(stations.size()) +
         " 个监测点的位置在图框之外，未绘出：";
  for (const Station* station : stations) {
    // A separator goes before every station except the first in the list.
    if (station != stations.front()) out += "、";
    out += EscapeHtml(station->code);
    if (!station->Name().empty()) out += " " + EscapeHtml(station->Name());
  }
  out += "</p>\n";
}

}  // namespace

// y is flipped, because SVG y grows downward: the frame's northmost plane value maps to y 8 and
// its westmost to x 8.
PlanePoint MapPosition(double lon, double lat) {
  const Drawing& drawing = TheDrawing();
  const PlanePoint p = ProjectAlbersChina(lon, lat);
  return {(p.x - drawing.extent.west) * drawing.scale + kMargin,
          (drawing.extent.north - p.y) * drawing.scale + kMargin};
}

std::string MapPage(const DataSet& data, Standard standard, const StaleMark& stale) {
  // The dots of a city share one link to its page; stations of no held city stand alone.
  std::map<std::string_view, std::vector<const Station*>> byCity;
  std::size_t drawn = 0;
  std::vector<const Station*> notDrawn;
  for (const Station& station : data.Stations().All()) {
    // Stations that are not listed, or that have no position, are neither drawn nor named as not
    // drawn.
    if (station.listed == nullptr || !station.listed->position) continue;
    if (!InFrame(*station.listed->position)) {
      notDrawn.push_back(&station);
      continue;
    }
    // Stations whose city the data does not hold share the empty key. Being a std::map, that group
    // sorts first and is written without a link.
    const std::string_view city = data.Find(station.City()) != nullptr ? station.City() : "";
    byCity[city].push_back(&station);
    ++drawn;
  }
  const Drawing& drawing = TheDrawing();

  std::string out;
  AppendPageStart(out, "监测点地图");
  out += "<p><a href=\"/data/pm2.5/\">← 各城市空气质量</a></p>\n<h1>监测点地图</h1>\n";
  AppendSampleBanner(out, data.Stations().Sample());
  // `drawn` counts only the dots actually placed in the frame.
  out += "<p class=\"note\">" + std::to_string(drawn) +
         " 个监测点，颜色为各点最新一小时的 AQI 等级（按 " + std::string(StandardName(standard)) +
         " 计算），最新一小时已过时的为浅灰色；指向圆点可见其名称、城市、AQI 与时间，"
         "点击进入所在城市的页面。"
         "投影：Albers 等积圆锥，标准纬线 25°N、47°N，中央经线 105°E。</p>\n";
  AppendNotDrawn(out, notDrawn);
  AppendStyle(out);
  AppendLegend(out);
  out += "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         Coordinate(kWidth) + " " + Coordinate(drawing.height) + "\" width=\"" +
         Coordinate(kWidth) + "\" height=\"" + Coordinate(drawing.height) +
         "\" role=\"img\" aria-label=\"监测点地图\">\n";
  AppendGrid(out);
  for (const auto& [city, stations] : byCity) {
    // The link address is escaped as attribute text.
    if (!city.empty()) out += "<a href=\"" + EscapeHtml(CityPageAddress(city)) + "\">\n";
    for (const Station* station : stations) {
      AppendDot(out, *station, *station->listed->position, stale);
    }
    // Closes the city's link, or just ends the line for the unlinked group.
    out += city.empty() ? "\n" : "</a>\n";
  }
  out += "</svg>\n</body>\n</html>\n";
  return out;
}

}  // namespace hazeboard::service
