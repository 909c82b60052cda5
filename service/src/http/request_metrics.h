#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace hazeboard::service {

// Counts of the requests answered, by route and status, and how long they took, written in the
// Prometheus text format. Safe to use from any thread: each thread counts into one of a few
// shards of its own, so that the server's threads do not queue for one lock.
class RequestMetrics {
 public:
  // `route` is one of a few fixed names, never the path as sent, so the series stay few.
  void Record(std::string_view route, int status, std::chrono::steady_clock::duration took);
  // The requests_total and request_duration_seconds families.
  std::string Text() const;

 private:
  // Upper bounds in seconds: a reply from memory takes well under a millisecond.
  struct Bucket {
    double seconds;
    const char* label;
  };
  static constexpr std::array<Bucket, 11> kBuckets{{{0.0001, "0.0001"},
                                                    {0.00025, "0.00025"},
                                                    {0.0005, "0.0005"},
                                                    {0.001, "0.001"},
                                                    {0.0025, "0.0025"},
                                                    {0.005, "0.005"},
                                                    {0.01, "0.01"},
                                                    {0.025, "0.025"},
                                                    {0.05, "0.05"},
                                                    {0.1, "0.1"},
                                                    {1.0, "1"}}};
  struct Route {
    std::map<int, std::uint64_t> byStatus;
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // each counts its own range only
    std::uint64_t count = 0;
    double seconds = 0;
  };
  using Routes = std::map<std::string, Route, std::less<>>;
  // A cache line each, so that counting on one core does not stall the others.
  struct alignas(64) Shard {
    mutable std::mutex mutex;
    Routes routes;
  };
  static constexpr std::size_t kShards = 16;

  std::array<Shard, kShards> shards_;
};

// A number as the text format writes it.
std::string MetricNumber(double value);

}  // namespace hazeboard::service
