// The core's speed and memory beside an anchor that does the least the same job needs: a raw
// RapidJSON pass over the same bytes. The query beside a bare GET is bench/query_rounds.cpp.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "Unit_Quorbit_StringSearch.h"
#include "query/body_text.h"
#include "query/query_command.h"
#include "query/report_builder.h"
#include "raw_json_pass.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace hazeboard {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// A reply of about `size` bytes: the five members first, then hours of readings, as a
// service that sends a city's history along would.
std::string ServiceReply(std::size_t size) {
  std::string reply =
      R"({"errNum":0,"errMsg":"success","retData":{"city":"北京","time":"2026-12-15 14:00:00",)"
      R"("aqi":"85","level":"良","core":"PM10"},"history":[)";
  const std::string hour =
      R"({"city":"乌鲁木齐","time":"2026-12-15 13:00:00","aqi":152,"level":"中度污染",)"
      R"("pm2_5":115.5,"pm10":180,"so2":12.25,"no2":40,"co":1.2,"o3":30,"o3_8h":null,"ok":true},)";
  while (reply.size() + hour.size() < size) reply += hour;
  reply.pop_back();
  reply += "]}";
  return reply;
}

void BuildReportOf(benchmark::State& state) {
  const std::string bytes = ServiceReply(static_cast<std::size_t>(state.range(0)));
  const std::u16string body = DecodeBody(bytes, kJsonType);
  for (auto _ : state) benchmark::DoNotOptimize(BuildReport(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BuildReportOf)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

// The form the query itself reads: the reply's UTF-8 bytes.
void BuildReportFromUtf8Of(benchmark::State& state) {
  const std::string bytes = ServiceReply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildReportFromUtf8(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BuildReportFromUtf8Of)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

void RawSaxPass(benchmark::State& state) {
  const std::string bytes = ServiceReply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (!bench::IsJson(bytes)) state.SkipWithError("the reply does not parse");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(RawSaxPass)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

std::string Encode(const std::string& utf8, const char* charset) {
  UErrorCode error = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 16, '\0');
  const int32_t length =
      ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                   static_cast<int32_t>(utf8.size()), &error);
  if (U_FAILURE(error)) throw std::runtime_error("cannot encode the bench reply");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

void DecodeBodyIn(benchmark::State& state, const char* charset) {
  const std::string bytes = Encode(ServiceReply(1 << 20), charset);
  const std::string contentType = std::string("application/json; charset=") + charset;
  for (auto _ : state) benchmark::DoNotOptimize(DecodeBody(bytes, contentType));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(DecodeBodyIn, utf8, "UTF-8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBodyIn, gbk, "GBK")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBodyIn, utf16le, "UTF-16LE")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeBodyIn, latin1, "ISO-8859-1")->Unit(benchmark::kMicrosecond);

void EncodeQueryValueOf(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EncodeQueryValue(u"乌鲁木齐 Urumqi"));
}
BENCHMARK(EncodeQueryValueOf);

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

// The most memory one query holds at once for a 64 MB reply, as a multiple of the body.
void PeakMemoryFor64MBReply(benchmark::State& state) {
  constexpr std::size_t kBody = std::size_t{64} << 20;
  std::string body = "{\"errMsg\":\"" + std::string(kBody - 200, 'x') + "\",";
  body += R"("retData":{"city":"北京","time":"10:00","aqi":85,"level":"良","core":"PM10"}})";
  test::LoopbackServer server(
      {{test::HttpReply("200 OK", std::string("Content-Type: ") + kJsonType + "\r\n", body)}});
  double peakOverBody = 0;
  for (auto _ : state) {
    const long before = StatusKilobytes("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    test::FakeQueryWindow window;
    RunQueryCommand(window, server.Host());
    peakOverBody = static_cast<double>(StatusKilobytes("VmHWM") - before) * 1024 /
                   static_cast<double>(body.size());
  }
  state.counters["peak_over_body"] = peakOverBody;
}
BENCHMARK(PeakMemoryFor64MBReply)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hazeboard

BENCHMARK_MAIN();
