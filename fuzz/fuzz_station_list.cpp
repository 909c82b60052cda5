// The network's station list on arbitrary bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "readings/file_format.h"
#include "readings/station_list.h"
#include "readings_lines.h"
#include "text/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::string_view text = fuzz::Bytes(data, size);
  const service::StationListParse parse = service::ParseStationList(text);
  const service::StoredParse stored = service::StoreReadingsFile(text);
  if (!parse.list) {
    Require(!parse.error.empty());
    Require(!stored.file || stored.file->kind != service::FileKind::StationList);
    return 0;
  }
  const service::StationList& list = *parse.list;
  // Every data line is either read or skipped; a code appears once, in order.
  Require(static_cast<long>(list.readRows + list.skippedRows) == fuzz::DataLinesAfterHeader(text));
  Require(list.stations.size() <= list.readRows);
  for (std::size_t i = 1; i < list.stations.size(); ++i) {
    Require(list.stations[i - 1].code < list.stations[i].code);
  }
  for (const service::StationEntry& station : list.stations) {
    Require(service::IsStationCode(station.code));
    Require(service::IsCleanUtf8Text(station.name) && service::IsCleanUtf8Text(station.city));
    if (const auto& at = station.position) {
      Require(std::isfinite(at->lon) && std::abs(at->lon) <= 180);
      Require(std::isfinite(at->lat) && std::abs(at->lat) <= 90);
    }
  }
  // As a file in the data directory: the list, or refused when it names no station.
  Require(stored.file.has_value() == !list.stations.empty());
  if (stored.file) {
    Require(stored.file->kind == service::FileKind::StationList);
    Require(stored.file->stationList.stations.size() == list.stations.size());
  }
  return 0;
}
