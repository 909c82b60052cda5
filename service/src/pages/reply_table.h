#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/air_quality.h"
#include "index/pollutant.h"

namespace hazeboard::service {

// One value of a data reply: nullopt is null (an empty CSV cell); text is quoted in JSON,
// anything else (numbers, true, false) written as it stands.
struct Cell {
  std::optional<std::string> value;
  bool text = false;
};

using Row = std::vector<Cell>;

struct Table {
  std::vector<std::string> columns;
  std::vector<Row> rows;
};

Cell Number(std::optional<std::int64_t> micros);
Cell Number(std::optional<int> value);
Cell Text(std::string text);
Cell TextOrNull(std::string_view text);  // null when empty
Cell Literal(std::string json);

// The columns after `first`: the index, its grade and primary pollutants, then each
// pollutant's value and sub-index under `column`'s names.
std::vector<std::string> RatedColumns(std::string first, std::string_view (*column)(Pollutant));

// A row for those columns.
Row RatedRow(std::string first, const std::optional<HourValues>& values, const AirQuality& quality);

// What a reply is about ("city", or "station", "name" and "city"): written first in JSON and
// on every CSV line, so lines of several replies can be pasted together.
struct ReplySubject {
  std::vector<std::string> columns;
  Row cells;
};

// {"column":value,...} of one row, without the braces.
void AppendJsonFields(std::string& out, const std::vector<std::string>& columns, const Row& row);

// The table as "[{...},...]".
void AppendJsonRows(std::string& out, const Table& table);

// The header line, then a line per row, each with the subject's cells first.
std::string CsvTable(const ReplySubject& subject, const Table& table);

}  // namespace hazeboard::service
