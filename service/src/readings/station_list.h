#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hazeboard::service {

// The network's list of monitoring stations starts with these columns: code, name, city,
// longitude and latitude in decimal degrees, and Y for a control point outside the urban area.
inline constexpr std::string_view kStationListHeader =
    "监测点编码,监测点名称,城市,经度,纬度,对照点";

struct Position {
  double lon = 0;
  double lat = 0;
};

struct StationEntry {
  std::string code;
  std::string name;  // may be empty
  std::string city;  // may be empty
  std::optional<Position> position;
  bool control = false;
};

struct StationList {
  bool sample = false;
  std::vector<StationEntry> stations;  // by code, each code once (a later row wins)
  std::size_t readRows = 0;
  std::size_t skippedRows = 0;   // lines that did not split, lacked columns or had no code
  std::size_t skippedCells = 0;  // positions or control marks that could not be read
};

struct StationListParse {
  std::optional<StationList> list;  // nullopt: the file is no station list
  std::string error;
};

// A station's code as the network writes it: three to six digits and a capital letter
// ("1001A"). City names never look like one, so the columns tell a daily station file from a
// daily city file.
bool IsStationCode(std::string_view text);

// Whether the header line (past a byte-order mark) is the station list's.
bool IsStationListHeader(std::string_view line);

// Reads a station list: its header, then one station per line. '#' and blank lines are
// passed over, as in the readings files.
StationListParse ParseStationList(std::string_view text);

}  // namespace hazeboard::service
