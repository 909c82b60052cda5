#include "readings/file_format.h"

#include "readings/csv_lines.h"
#include "readings/national_csv.h"

namespace hazeboard::service {

ReadingsParse ParseReadingsFile(std::string_view text) {
  const auto header = CsvLines(text).Next();
  if (header && header->starts_with(kNationalHeaderStart)) return ParseNationalCsv(text);
  return ParseReadings(text);
}

}  // namespace hazeboard::service
