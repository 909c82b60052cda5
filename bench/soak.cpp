// Runs many queries in a row against a loopback server and prints the peak resident set size,
// so growth per query shows up long before a user's window would run out of memory.
//   hazeboard_soak [queries]   (default 10000)
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "query/query_command.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

const std::u16string kReport =
    u"城市 :北京\r\n空气质量指数 :85\r\n空气等级 :良\r\n首要污染物 :PM10\r\n数据采集时间 "
    u":10:00\r\n";
const std::string kJson =
    R"({"errNum":0,"retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"}})";

// VmHWM of /proc/self/status, in kB; 0 when it cannot be read.
long PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The server records every request head; a fresh one per batch keeps that record, which is no
// part of the program, out of the figures.
constexpr std::size_t kQueriesPerServer = 100;

int Run(std::size_t queries) {
  const std::string reply =
      test::HttpReply("200 OK", "Content-Type: application/json; charset=utf-8\r\n", kJson);
  long peakAtThousand = 0;
  for (std::size_t done = 0; done < queries;) {
    test::LoopbackServer server({{reply}});
    for (std::size_t batch = 0; batch < kQueriesPerServer && done < queries; ++batch) {
      test::FakeQueryWindow window;
      RunQueryCommand(window, server.Host());
      ++done;
      if (window.area != kReport) {
        std::cerr << "query " << done << " showed no report\n";
        return EXIT_FAILURE;
      }
      if (done == 1000 || done == queries) {
        const long peak = PeakResidentKilobytes();
        if (done == 1000) peakAtThousand = peak;
        std::cout << "queries " << done << ": peak RSS (VmHWM) " << peak << " kB\n";
      }
    }
  }
  if (queries > 1000) {
    std::cout << "growth after query 1000: " << PeakResidentKilobytes() - peakAtThousand << " kB\n";
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace hazeboard

int main(int argc, char** argv) {
  const long queries = argc > 1 ? std::atol(argv[1]) : 10000;
  if (queries <= 0) {
    std::cerr << "usage: hazeboard_soak [queries]\n";
    return EXIT_FAILURE;
  }
  return hazeboard::Run(static_cast<std::size_t>(queries));
}
