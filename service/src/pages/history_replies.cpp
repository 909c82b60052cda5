#include "pages/history_replies.h"

#include <optional>
#include <vector>

#include "index/grade.h"
#include "text/csv_text.h"
#include "text/json_text.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

// One value of a row: nullopt is null (an empty CSV cell); text is quoted in JSON, numbers not.
struct Cell {
  std::optional<std::string> value;
  bool text = false;
};

using Row = std::vector<Cell>;

struct Table {
  std::vector<std::string> columns;
  std::vector<Row> rows;
};

Cell Number(std::optional<std::int64_t> micros) {
  return {micros ? std::optional(FormatMicros(*micros)) : std::nullopt};
}

Cell Number(std::optional<int> value) {
  return {value ? std::optional(std::to_string(*value)) : std::nullopt};
}

Cell Text(std::string text) { return {std::move(text), true}; }

// The columns after the first: the index, its grade and primary pollutants, then each
// pollutant's value and sub-index under `column`'s names.
std::vector<std::string> Columns(std::string first, std::string_view (*column)(Pollutant)) {
  std::vector<std::string> columns{std::move(first), "aqi", "level", "core"};
  for (const Pollutant p : kPollutants) {
    columns.emplace_back(column(p));
    columns.push_back(std::string(column(p)) + "_iaqi");
  }
  return columns;
}

Row RowOf(std::string first, const std::optional<HourValues>& values, const AirQuality& quality) {
  Row row{Text(std::move(first)), Number(quality.aqi)};
  if (quality.aqi) {
    row.push_back(Text(std::string(GradeOf(*quality.aqi).name)));
    row.push_back(Text(quality.core));
  } else {
    row.resize(row.size() + 2);
  }
  for (const Pollutant p : kPollutants) {
    row.push_back(Number(values ? (*values)[IndexOf(p)] : std::nullopt));
    row.push_back(Number(quality.subIndex[IndexOf(p)]));
  }
  return row;
}

std::string Json(std::string_view city, Standard standard, std::string_view list,
                 const Table& table) {
  std::string out = R"({"city":)" + JsonString(city) + R"(,"standard":)" +
                    JsonString(StandardName(standard)) + ",\"" + std::string(list) + "\":[";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (r > 0) out += ',';
    out += '{';
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) out += ',';
      const Cell& cell = table.rows[r][c];
      out += JsonString(table.columns[c]) + ':';
      out += !cell.value ? "null" : cell.text ? JsonString(*cell.value) : *cell.value;
    }
    out += '}';
  }
  out += "]}";
  return out;
}

// With the city on every line, so rows of several cities can be pasted together.
std::string Csv(std::string_view city, const Table& table) {
  std::string out = "city";
  for (const std::string& column : table.columns) out += ',' + column;
  out += "\r\n";
  const std::string cityField = CsvField(city);
  for (const Row& row : table.rows) {
    out += cityField;
    for (const Cell& cell : row) {
      out += ',';
      if (cell.value) out += CsvField(*cell.value);
    }
    out += "\r\n";
  }
  return out;
}

std::string Reply(std::string_view city, Standard standard, std::string_view list,
                  const Table& table, ReplyFormat format) {
  return format == ReplyFormat::Csv ? Csv(city, table) : Json(city, standard, list, table);
}

}  // namespace

std::string HistoryReply(std::string_view city, Standard standard, std::span<const RatedHour> hours,
                         ReplyFormat format) {
  Table table{Columns("time", PollutantColumn), {}};
  for (const RatedHour& hour : hours) {
    table.rows.push_back(RowOf(TimeText(hour.at), hour.values, hour.quality));
  }
  return Reply(city, standard, "hours", table, format);
}

std::string DailyReply(std::string_view city, Standard standard, std::span<const RatedDay> days,
                       ReplyFormat format) {
  Table table{Columns("date", DailyColumn), {}};
  for (const RatedDay& day : days) {
    table.rows.push_back(RowOf(DateText(day.date), day.daily.values, day.daily.quality));
  }
  return Reply(city, standard, "days", table, format);
}

std::string ApiErrorReply(std::string_view why) { return R"({"error":)" + JsonString(why) + "}"; }

}  // namespace hazeboard::service
