// The anchor of the first query: a fresh process, linked to libcurl and with it initialised,
// times its first bare GET of the same reply from a loopback server. Prints microseconds.
#include <curl/curl.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "Unit_Quorbit_StringSearch.h"
#include "bare_curl_get.h"
#include "first_query_reply.h"
#include "support/loopback_server.h"

int main() {
  hazeboard::test::LoopbackServer server(
      std::vector<hazeboard::test::ScriptedReply>{hazeboard::bench::FirstQueryReply()});
  const std::string address = hazeboard::QueryRequestAddress(server.Host(), u"北京");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto start = std::chrono::steady_clock::now();
  std::string body;
  const CURLcode result = hazeboard::bench::BareCurlClient().Get(address, body);
  const auto took = std::chrono::steady_clock::now() - start;
  curl_global_cleanup();
  if (result != CURLE_OK || body.empty()) {
    std::cerr << "hazeboard_bare_get: the GET failed\n";
    return 1;
  }
  std::cout << std::chrono::duration<double, std::micro>(took).count() << "\n";
  return 0;
}
