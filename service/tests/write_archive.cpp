// Writes an archive as the feed tests have it, for the installer check's feed under Wine: in DIR,
// the daily files of both kinds for today (China time) and the DAYS - 1 days before, without
// the sample marker, and the station list.
//
//   write_archive DIR DAYS
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "feed_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_archive DIR DAYS\n";
    return 2;
  }
  namespace test = hazeboard::service::test;
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    test::WriteDays(dir, 80, test::kArchiveTime, std::stoi(argv[2]));
    test::WriteFile(dir / "station-list.csv", test::kStationList);
  } catch (const std::exception& error) {
    std::cerr << "write_archive: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
