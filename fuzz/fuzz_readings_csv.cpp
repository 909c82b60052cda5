// The service's own readings format on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "index/concentration.h"
#include "readings/readings_csv.h"
#include "readings_lines.h"
#include "text/utf8_text.h"

namespace hazeboard::fuzz {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The rows written out again in the same format.
std::string Rewrite(const service::ReadingsFile& file) {
  std::string text = std::string(service::kReadingsHeader) + "\n";
  for (const service::CityReading& row : file.rows) {
    text += Quoted(row.city) + "," + row.time;
    for (const auto& value : row.values) {
      text += ",";
      if (value) text += service::FormatMicros(*value);
    }
    text += "\n";
  }
  return text;
}

}  // namespace
}  // namespace hazeboard::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::string_view text = fuzz::Bytes(data, size);
  const service::ReadingsParse parse = service::ParseReadings(text);
  if (!parse.file) {
    Require(!parse.error.empty());
    return 0;
  }
  const service::ReadingsFile& file = *parse.file;
  // Every data line is either read or skipped.
  Require(file.readRows == file.rows.size());
  Require(static_cast<long>(file.readRows + file.skippedRows) == fuzz::DataLinesAfterHeader(text));

  // Every accepted row, numbers included, reads back as the same values.
  const service::ReadingsParse again = service::ParseReadings(fuzz::Rewrite(file));
  Require(again.file.has_value() && again.file->skippedRows == 0);
  Require(again.file->rows.size() == file.rows.size());
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    const service::CityReading& a = file.rows[i];
    const service::CityReading& b = again.file->rows[i];
    Require(service::IsCleanUtf8Text(a.city) && !a.city.empty());
    Require(a.city == b.city && a.time == b.time && a.at == b.at && a.values == b.values);
  }
  return 0;
}
