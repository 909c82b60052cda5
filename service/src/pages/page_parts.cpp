/*
 * Builds the shared pieces of the HTML pages: the document head with an inline stylesheet, a
 * sample-data banner, grade-coloured cells, pollutant cells and the address of a city's page. Each
 * appender writes onto the end of the caller's string, so the pieces compose in call order.
 * AppendPageStart goes first, and the caller closes the body and html itself.
 */
#include "pages/page_parts.h"

#include "index/grade.h"
#include "text/form_value.h"
#include "text/html_escape.h"

namespace hazeboard::service {
namespace {

// The stylesheet is inline so a page needs no second request; the stale and now classes style rows
// and blocks that other page parts mark.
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
td.city a { color: inherit; }
tr.stale td { color: #888; background: #f3f3f3; }
.now .stale { color: #888; background: #f3f3f3; }
.now { display: flex; flex-wrap: wrap; gap: .3em 1.2em; align-items: baseline; }
.now .aqi { font-size: 2.2em; font-weight: bold; padding: 0 .3em; }
.charts { display: flex; flex-wrap: wrap; gap: .8em 1.5em; }
.charts h3 { font-size: .95em; margin: .4em 0 .1em; }
svg { max-width: 100%; height: auto; }
)";

}  // namespace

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

void AppendSampleBanner(std::string& out, bool sample) {
  if (sample) {
    out += "<p class=\"sample\">样例数据：以下数值由脚本生成，仅作演示，并非真实监测结果。</p>\n";
  }
}

std::string GradeStyle(int aqi) {
  const Grade& grade = GradeOf(aqi);
  // The grade's darkColour flag picks white text over black.
  return "background:" + std::string(grade.colour) +
         ";color:" + (grade.darkColour ? "#fff" : "#000");
}

void AppendGradeCell(std::string& out, int aqi) {
  out += "<td class=\"grade\" style=\"" + GradeStyle(aqi) + "\">" + std::string(GradeOf(aqi).name) +
         "</td>";
}

void AppendPollutantCell(std::string& out, const std::optional<HourValues>& values,
                         const AirQuality& quality, Pollutant p) {
  // A missing hour and a missing value for this pollutant both end in the dash cell.
  const auto& value = values ? (*values)[IndexOf(p)] : std::nullopt;
  if (!value) {
    out += "<td class=\"num\">" + std::string(kNotAvailable) + "</td>";
    return;
  }
  out += "<td class=\"num\">" + FormatMicros(*value) + "<small>";
  // A value without a sub-index gets a note that it lies outside the 8-hour grading instead of an
  // IAQI.
  if (const auto& index = quality.subIndex[IndexOf(p)]) {
    out += "IAQI " + std::to_string(*index);
    // When SO2 was graded from its 24-hour mean, a second small line says so.
    if (p == Pollutant::So2 && quality.so2FromDailyMean) {
      out += "</small><small class=\"why\">按24小时均值";
    }
  } else {
    out += "超出8小时分级";
  }
  out += "</small></td>";
}

std::string CityPageAddress(std::string_view city) {
  // Encoding keeps a city name from breaking the query string; callers still HTML-escape the
  // result before putting it in an attribute.
  return "/data/pm2.5/city?city=" + EncodeFormComponent(city);
}

}  // namespace hazeboard::service
