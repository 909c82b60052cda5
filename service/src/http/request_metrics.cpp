/*
 * Counts answered requests by route and status, times them into a histogram, and writes both in
 * the Prometheus text format. Record adds to the shard chosen by the calling thread's id and locks
 * only that shard. Text locks each shard in turn and sums them into one map, so one reading may
 * combine shards taken at slightly different moments.
 */
#include "http/request_metrics.h"

#include <charconv>
#include <functional>
#include <thread>

namespace hazeboard::service {

// std::to_chars without a format writes the shortest text that reads back as the same value, e.g.
// 0.25 as "0.25"; on error the text is "NaN".
std::string MetricNumber(double value) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} ? std::string(text.data(), end) : "NaN";
}

void RequestMetrics::Record(std::string_view route, int status,
                            std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  Shard& shard = shards_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards];
  std::lock_guard lock(shard.mutex);
  auto it = shard.routes.find(route);
  // std::less<> lets find take the string_view, so a string is built only on a route's first
  // record in this shard.
  if (it == shard.routes.end()) it = shard.routes.emplace(std::string(route), Route{}).first;
  Route& counts = it->second;
  ++counts.byStatus[status];
  ++counts.count;
  counts.seconds += seconds;
  // A duration goes to the first bucket whose bound holds it, e.g. 0.0003 s to 0.0005; above 1 s
  // it goes to none and shows only in the +Inf line, which is count.
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i].seconds) {
      ++counts.buckets[i];
      break;
    }
  }
}

std::string RequestMetrics::Text() const {
  Routes routes;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [route, counts] : shard.routes) {
      Route& sum = routes[route];
      for (const auto& [status, count] : counts.byStatus) sum.byStatus[status] += count;
      for (std::size_t i = 0; i < kBuckets.size(); ++i) sum.buckets[i] += counts.buckets[i];
      sum.count += counts.count;
      sum.seconds += counts.seconds;
    }
  }
  std::string out =
      "# HELP hazeboard_requests_total Requests answered, by route and status.\n"
      "# TYPE hazeboard_requests_total counter\n";
  for (const auto& [route, counts] : routes) {
    for (const auto& [status, count] : counts.byStatus) {
      out += "hazeboard_requests_total{route=\"" + route + "\",code=\"" + std::to_string(status) +
             "\"} " + std::to_string(count) + "\n";
    }
  }
  out +=
      "# HELP hazeboard_request_duration_seconds Time taken to answer a request, by route.\n"
      "# TYPE hazeboard_request_duration_seconds histogram\n";
  for (const auto& [route, counts] : routes) {
    const std::string name = "hazeboard_request_duration_seconds";
    const std::string label = "{route=\"" + route + "\"";
    // Buckets are kept per range, but each le line must count everything at or below it, so they
    // are summed here: 2 and 3 give 2 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      cumulative += counts.buckets[i];
      out += name + "_bucket" + label + ",le=\"" + kBuckets[i].label + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += name + "_bucket" + label + ",le=\"+Inf\"} " + std::to_string(counts.count) + "\n";
    out += name + "_sum" + label + "} " + MetricNumber(counts.seconds) + "\n";
    out += name + "_count" + label + "} " + std::to_string(counts.count) + "\n";
  }
  return out;
}

}  // namespace hazeboard::service
