/*
 * Builds the cells, columns and rows of the data replies and writes them as JSON objects or CSV
 * lines. The text flag of a cell decides whether JSON quotes it. RatedColumns and RatedRow produce
 * matching lists in the same pollutant order, which AppendJsonFields pairs by position.
 */
#include "pages/reply_table.h"

#include <utility>

#include "index/concentration.h"
#include "index/grade.h"
#include "text/csv_text.h"
#include "text/json_text.h"

namespace hazeboard::service {
namespace {

void AppendCsvCells(std::string& out, const Row& row) {
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (c > 0) out += ',';
    if (row[c].value) out += CsvField(*row[c].value);
  }
}

}  // namespace

Cell Number(std::optional<std::int64_t> micros) {
  return {micros ? std::optional(FormatMicros(*micros)) : std::nullopt};
}

Cell Number(std::optional<int> value) {
  return {value ? std::optional(std::to_string(*value)) : std::nullopt};
}

Cell Text(std::string text) { return {std::move(text), true}; }

Cell TextOrNull(std::string_view text) { return text.empty() ? Cell{} : Text(std::string(text)); }

Cell Literal(std::string json) { return {std::move(json)}; }

std::vector<std::string> RatedColumns(std::string first, std::string_view (*column)(Pollutant)) {
  // Each pollutant adds two columns, its value and then its sub-index with an "_iaqi" suffix, so
  // there are 4 plus twice the pollutant count.
  std::vector<std::string> columns{std::move(first), "aqi", "level", "core"};
  for (const Pollutant p : kPollutants) {
    columns.emplace_back(column(p));
    columns.push_back(std::string(column(p)) + "_iaqi");
  }
  return columns;
}

Row RatedRow(std::string first, const std::optional<HourValues>& values,
             const AirQuality& quality) {
  Row row{Text(std::move(first)), Number(quality.aqi)};
  if (quality.aqi) {
    row.push_back(Text(std::string(GradeOf(*quality.aqi).name)));
    row.push_back(Text(quality.core));
  } else {
    // Without an index, the grade and primary-pollutant cells stay null, which keeps every later
    // cell under its column.
    row.resize(row.size() + 2);
  }
  for (const Pollutant p : kPollutants) {
    row.push_back(Number(values ? (*values)[IndexOf(p)] : std::nullopt));
    row.push_back(Number(quality.subIndex[IndexOf(p)]));
  }
  return row;
}

void AppendJsonFields(std::string& out, const std::vector<std::string>& columns, const Row& row) {
  // Columns drive the loop and index the row, so the row needs at least as many cells as there are
  // columns.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    const Cell& cell = row[c];
    out += JsonString(columns[c]) + ':';
    out += !cell.value ? "null" : cell.text ? JsonString(*cell.value) : *cell.value;
  }
}

void AppendJsonRows(std::string& out, const Table& table) {
  out += '[';
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (r > 0) out += ',';
    out += '{';
    AppendJsonFields(out, table.columns, table.rows[r]);
    out += '}';
  }
  out += ']';
}

std::string CsvTable(const ReplySubject& subject, const Table& table) {
  std::string out;
  // Each subject column is followed by a comma, so the table's columns continue the same header
  // line.
  for (const std::string& column : subject.columns) out += column + ',';
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (c > 0) out += ',';
    out += table.columns[c];
  }
  out += "\r\n";
  std::string lead;
  AppendCsvCells(lead, subject.cells);
  // The joining comma is written only when the subject has cells.
  if (!subject.cells.empty()) lead += ',';
  for (const Row& row : table.rows) {
    out += lead;
    AppendCsvCells(out, row);
    out += "\r\n";
  }
  return out;
}

}  // namespace hazeboard::service
