// The CPU time of reading one readings file alone, the anchor of bench/service-scale's change
// figure: parses the file again and again for about two seconds of CPU and prints
// "<microseconds per parse> <rows>".
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "readings/file_format.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: hazeboard_parse_file FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  std::size_t rows = 0;
  int runs = 0;
  const double start = CpuSeconds();
  while (CpuSeconds() - start < 2.0 || runs < 3) {
    const auto parse = hazeboard::service::StoreReadingsFile(bytes);
    if (!parse.file) {
      std::cerr << "hazeboard_parse_file: " << parse.error << "\n";
      return 1;
    }
    rows = parse.file->readRows;
    ++runs;
  }
  std::cout << (CpuSeconds() - start) / runs * 1e6 << " " << rows << "\n";
  return 0;
}
