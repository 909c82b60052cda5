#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "readings/readings_csv.h"
#include "readings/stored_file.h"

namespace hazeboard::service {

// Reads a readings file of either format, told apart by its header line: the service's own
// (city,time,...) or the national network's daily city file (date,hour,type,...).
// Rows dated after `notAfter` are skipped and counted.
ReadingsParse ParseReadingsFile(
    std::string_view text, std::chrono::sys_seconds notAfter = std::chrono::sys_seconds::max());

// The same, kept as day blocks: what the service holds of a file. A daily file whose columns
// are station codes holds stations; a file with the station list's header holds that list.
StoredParse StoreReadingsFile(std::string_view text,
                              std::chrono::sys_seconds notAfter = std::chrono::sys_seconds::max());

// The kind a file's header line names, so that a refused file is counted with its kind;
// nullopt when it names none.
std::optional<FileKind> KindNamedBy(std::string_view text);

}  // namespace hazeboard::service
