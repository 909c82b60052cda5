// The window's steady-state query beside its two anchors, a bare libcurl GET with the work the
// reply's rules ask (the query's request head, the reply read in a raw RapidJSON pass) and one
// with curl's own head and no reading, each on a handle kept between GETs.
//
// `hazeboard_query_rounds ROUNDS GETS` times every GET alone, one GET of each side in turn, the
// order turning from one turn to the next so that no side always follows the same one. Each
// round of GETS turns gives the ratio of the query's median GET to each anchor's; it prints
// those ratios' median, quartiles and range over the rounds as JSON.
// `hazeboard_query_rounds count SIDE GETS` runs one side only, GETS times after a warm-up, all
// inside MeasuredGets, for callgrind's --toggle-collect.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_Quorbit_StringSearch.h"
#include "bare_curl_get.h"
#include "query/query_command.h"
#include "raw_json_pass.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace hazeboard::bench {

// Runs the side `gets` times; named so callgrind can count it alone.
[[gnu::noinline]] void MeasuredGets(const std::function<void()>& side, std::size_t gets) {
  for (std::size_t i = 0; i < gets; ++i) side();
}

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr std::size_t kWarmUp = 3;

const std::string kSmallReply =
    R"({"errNum":0,"errMsg":"success","retData":{"city":"北京","time":"2026-12-15 14:00:00",)"
    R"("aqi":"85","level":"良","core":"PM10"}})";

// The header lines of a request head, without its request line and Host, which curl makes.
std::vector<std::string> HeaderLines(const std::string& head) {
  std::vector<std::string> lines;
  for (std::size_t start = head.find("\r\n") + 2, end = head.find("\r\n", start); end > start;
       start = end + 2, end = head.find("\r\n", start)) {
    if (!head.substr(start, end - start).starts_with("Host:")) {
      lines.push_back(head.substr(start, end - start));
    }
  }
  return lines;
}

// libcurl initialised for the anchors' handles; the query's is the library's own, as in the
// program.
struct CurlGlobal {
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("cannot initialise libcurl");
    }
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  ~CurlGlobal() { curl_global_cleanup(); }
};

// The three sides against one server.
class Sides final {
 public:
  Sides() {
    Work();
    if (server_.Requests().back() != queryHead_) {
      throw std::runtime_error("the anchor's request head differs from the query's");
    }
  }

  // The window is kept too, as the program's is between queries.
  void Query() {
    command_.Run(window_, server_.Host());
    if (window_.area.empty() || window_.area.front() != u'城')
      throw std::runtime_error("no report");
  }
  void Work() {
    std::string body;
    if (work_.Get(address_, body) != CURLE_OK || !IsJson(body)) {
      throw std::runtime_error("the anchor's GET failed");
    }
  }
  void Bare() {
    std::string body;
    if (bare_.Get(address_, body) != CURLE_OK) throw std::runtime_error("the GET failed");
  }

 private:
  // The head the query sent, which the work anchor sends in turn.
  std::string FirstQueryHead() {
    Query();
    return server_.Requests().front();
  }

  CurlGlobal curl_;
  test::LoopbackServer server_{{{test::HttpReply(
      "200 OK", std::string("Content-Type: ") + kJsonType + "\r\n", kSmallReply)}}};
  std::string address_ = QueryRequestAddress(server_.Host(), u"北京");
  QueryCommand command_;
  test::FakeQueryWindow window_;
  std::string queryHead_ = FirstQueryHead();
  BareCurlClient work_{HeaderLines(queryHead_)};
  BareCurlClient bare_;
};

double Seconds(const std::function<void()>& side) {
  const auto start = std::chrono::steady_clock::now();
  side();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Quantile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  const double position = at * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(position);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

void PrintSpread(std::string_view name, const std::vector<double>& ratios) {
  std::cout << '"' << name << "\":{\"median\":" << Quantile(ratios, 0.5)
            << ",\"q1\":" << Quantile(ratios, 0.25) << ",\"q3\":" << Quantile(ratios, 0.75)
            << ",\"min\":" << Quantile(ratios, 0) << ",\"max\":" << Quantile(ratios, 1) << '}';
}

void Rounds(std::size_t rounds, std::size_t gets) {
  Sides sides;
  const std::array<std::function<void()>, 3> side{[&] { sides.Query(); }, [&] { sides.Work(); },
                                                  [&] { sides.Bare(); }};
  for (const auto& run : side) MeasuredGets(run, kWarmUp);
  std::vector<double> overWork, overBare;
  for (std::size_t round = 0; round < rounds; ++round) {
    std::array<std::vector<double>, 3> took;
    for (std::size_t get = 0; get < gets; ++get) {
      for (std::size_t turn = 0; turn < side.size(); ++turn) {
        const std::size_t which = (get + turn) % side.size();
        took[which].push_back(Seconds(side[which]));
      }
    }
    const double query = Quantile(took[0], 0.5);
    overWork.push_back(query / Quantile(took[1], 0.5));
    overBare.push_back(query / Quantile(took[2], 0.5));
  }
  std::cout << "{\"rounds\":" << rounds << ",\"gets\":" << gets << ',';
  PrintSpread("work", overWork);
  std::cout << ',';
  PrintSpread("bare", overBare);
  std::cout << "}\n";
}

void Count(std::string_view name, std::size_t gets) {
  Sides sides;
  std::function<void()> side;
  if (name == "query") side = [&] { sides.Query(); };
  if (name == "work") side = [&] { sides.Work(); };
  if (name == "bare") side = [&] { sides.Bare(); };
  if (!side) throw std::invalid_argument("the side is query, work or bare");
  for (std::size_t i = 0; i < kWarmUp; ++i) side();
  MeasuredGets(side, gets);
}

}  // namespace
}  // namespace hazeboard::bench

int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "count") {
      hazeboard::bench::Count(args[1], std::stoul(std::string(args[2])));
    } else if (args.size() == 2) {
      hazeboard::bench::Rounds(std::stoul(std::string(args[0])), std::stoul(std::string(args[1])));
    } else {
      std::cerr << "usage: hazeboard_query_rounds ROUNDS GETS | count query|work|bare GETS\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "hazeboard_query_rounds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
