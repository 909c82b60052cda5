// The first query of a fresh process, which loads libcurl on the way, for bench/core-and-startup:
//   hazeboard_first_query query   the whole first RunQueryCommand against a loopback server
//   hazeboard_first_query load    loading and initialising libcurl alone
// Prints the microseconds it took.
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "first_query_reply.h"
#include "query/curl_library.h"
#include "query/query_command.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode != "query" && mode != "load") {
    std::cerr << "usage: hazeboard_first_query query|load\n";
    return 2;
  }
  hazeboard::test::LoopbackServer server(
      std::vector<hazeboard::test::ScriptedReply>{hazeboard::bench::FirstQueryReply()});
  hazeboard::test::FakeQueryWindow window;
  const auto start = std::chrono::steady_clock::now();
  if (mode == "load") {
    hazeboard::Curl();
  } else {
    hazeboard::RunQueryCommand(window, server.Host());
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (mode == "query" && (window.area.empty() || window.area.front() != u'城')) {
    std::cerr << "hazeboard_first_query: no report\n";
    return 1;
  }
  std::cout << std::chrono::duration<double, std::micro>(took).count() << "\n";
  return 0;
}
