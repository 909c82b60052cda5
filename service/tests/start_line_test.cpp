// The line the service writes at start, for each kind of data it holds.
#include "start_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "readings/file_format.h"
#include "readings/network_store.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

// `files` pairs a file name with its text, `error` is the load error passed to StartLineData, and
// `line` is the exact expected output.
struct LineCase {
  std::vector<std::pair<std::string, std::string>> files;
  std::string error;
  std::string line;
};

// Station files alone were written as ": , watching for a usable file", as if nothing was held.
TEST(StartLine, CountsEachKindAndStaysUtf8) {
  const std::string list = "监测点编码,监测点名称,城市,经度,纬度,对照点\n1001A,甲,北京,116,39,N\n";
  // The leading "# sample data" line is what makes the expected line end in "(sample data)".
  const std::string sites = "# sample data\ndate,hour,type,1001A\n20261215,14,PM2.5,35\n";
  const std::string cities = "date,hour,type,北京,上海\n20261215,14,PM2.5,35,40\n";
  // Three cases: no files, with only an error; station files alone; and a city file with an error
  // whose file name contains a byte that is not valid UTF-8. In that last case the expected line
  // spells the byte out as the text \xff, which is why IsCleanUtf8Text must hold for it.
  const std::vector<LineCase> cases{
      {{},
       "no *.csv file in the directory",
       "data: no *.csv file in the directory, watching for a usable file"},
      {{{"s.csv", sites}, {"l.csv", list}},
       "",
       "data: cities: none; stations: 1 file, 1 station, 1 row, 0 skipped rows, 0 skipped cells, "
       "0 AQI disagreements, 1 station-hours from 2026-12-15 14:00:00, data time 2026-12-15 "
       "14:00:00 (sample data); station list: 1 file, 1 station"},
      {{{"c.csv", cities}},
       "bad\xff.csv: no header line",
       "data: skipped bad\\xff.csv: no header line; cities: 1 file, 2 cities, 1 row, 0 skipped "
       "rows, 0 skipped cells, 0 AQI disagreements, 2 city-hours from 2026-12-15 14:00:00, data "
       "time 2026-12-15 14:00:00; stations: none; station list: none"},
  };
  for (const LineCase& c : cases) {
    // A fresh store per case keeps one case's files out of the next.
    NetworkStore store(BreakpointsOf(Standard::Hj633_2012), std::nullopt);
    std::vector<NetworkStore::Change> changes;
    for (const auto& [name, text] : c.files)
      changes.emplace_back(name, StoreReadingsFile(text).file);
    // All of a case's files are applied in one change set.
    store.Apply(std::move(changes), std::chrono::system_clock::now());
    const std::string line = StartLineData("data", *store.Current(), c.error);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(IsCleanUtf8Text(line)) << line;
  }
}

}  // namespace
}  // namespace hazeboard::service
