// Many clients at once on every route while the files change: each reply whole and true to its
// entity tag, and every request counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/cache_validators.h"
#include "http_client.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using test::TempDir;

constexpr int kClients = 8;
constexpr int kRounds = 6;
constexpr int kChanges = 20;

constexpr std::string_view kList =
    "监测点编码,监测点名称,城市,经度,纬度,对照点\n"
    "1001A,万寿西宫,北京,116.366,39.8673,N\n"
    "1002A,东四,北京,116.417,39.929,Y\n"
    "1003A,徐汇上师大,上海,121.412,31.1654,N\n";

std::string CityHours(int pm25) {
  const std::string value = std::to_string(pm25);
  return "date,hour,type,北京,上海\n20261215,13,PM2.5,35,35\n20261215,14,PM2.5," + value + "," +
         value + "\n";
}

std::string StationHours(int pm25) {
  const std::string value = std::to_string(pm25);
  return "date,hour,type,1001A,1002A,1003A\n20261215,13,PM2.5,35,35,35\n20261215,14,PM2.5," +
         value + "," + value + "," + value + "\n";
}

struct Target {
  const char* target;
  int status;
};

// Every route, each data route with its page made once per data set among them.
constexpr Target kTargets[] = {
    {"/?qq=PM2.51.0.20150424", 200},
    {"/microservice/aqi?city=%E5%8C%97%E4%BA%AC", 200},
    {"/data/pm2.5/", 200},
    {"/data/pm2.5/city?city=%E5%8C%97%E4%BA%AC", 200},
    {"/api/v1/history?city=%E5%8C%97%E4%BA%AC", 200},
    {"/api/v1/daily?city=%E5%8C%97%E4%BA%AC&format=csv", 200},
    {"/api/v1/stations", 200},
    {"/api/v1/stations?city=%E5%8C%97%E4%BA%AC", 200},
    {"/api/v1/stations?format=csv", 200},
    {"/api/v1/history?station=1001A", 200},
    {"/data/pm2.5/station?code=1001A", 200},
    {"/data/pm2.5/map", 200},
    {"/Data/IP/ip.asp", 200},
    {"/healthz", 200},
    {"/livez", 200},
    {"/metrics", 200},
    {"/nothing-here", 404},
};

// The sum of the values of every series of `family` in a metrics text.
std::uint64_t Total(const std::string& metrics, std::string_view family) {
  std::uint64_t total = 0;
  std::istringstream lines(metrics);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(std::string(family) + "{")) continue;
    total += std::stoull(line.substr(line.rfind(' ') + 1));
  }
  return total;
}

class ManyClients : public ::testing::Test {
 protected:
  ManyClients() : service_(Prepared(dir_), NeverStale()) {}

  static const std::filesystem::path& Prepared(const TempDir& dir) {
    test::WriteFile(dir.Path() / "china_cities_20261215.csv", CityHours(35));
    test::WriteFile(dir.Path() / "china_sites_20261215.csv", StationHours(35));
    test::WriteFile(dir.Path() / "stations.csv", kList);
    return dir.Path();
  }
  // The made-up day is long past; /healthz answers 200 over it.
  static ServiceSettings NeverStale() {
    ServiceSettings settings;
    settings.staleAfter = std::chrono::seconds{0};
    return settings;
  }

  TempDir dir_;
  test::RunningService service_;
};

TEST_F(ManyClients, EveryRouteAnswersWholeWhileTheFilesChange) {
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  std::atomic<std::uint64_t> asked{0};
  auto changes = std::async(std::launch::async, [&] {
    for (int i = 0; !done; ++i, ++changed) {
      const int pm25 = 40 + i;
      dir_.ReplaceFile(
          dir_.Path() / (i % 2 == 0 ? "china_cities_20261215.csv" : "china_sites_20261215.csv"),
          i % 2 == 0 ? CityHours(pm25) : StationHours(pm25));
      std::this_thread::sleep_for(std::chrono::milliseconds{60});
    }
  });
  std::vector<std::future<std::vector<std::string>>> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.push_back(std::async(std::launch::async, [&, client] {
      std::vector<std::string> faults;
      // Until every client has made its rounds and the files have changed a few times.
      for (int round = 0; round < kRounds || changed < kChanges; ++round) {
        for (std::size_t i = 0; i < std::size(kTargets); ++i) {
          // Each client starts elsewhere in the list, so different routes run at once.
          const Target& target =
              kTargets[(i + static_cast<std::size_t>(client)) % std::size(kTargets)];
          const auto reply = test::Get(service_.Port(), target.target);
          ++asked;
          if (!reply) {
            faults.push_back(std::string(target.target) + ": no reply");
          } else if (reply->status != target.status) {
            faults.push_back(std::string(target.target) + ": " + std::to_string(reply->status));
          } else if (const auto etag = reply->Header("ETag");
                     etag && *etag != StrongEtag(reply->body)) {
            faults.push_back(std::string(target.target) + ": a body that is not its tag's");
          }
        }
      }
      return faults;
    }));
  }
  std::vector<std::string> faults;
  for (auto& client : clients) {
    for (std::string& fault : client.get()) faults.push_back(std::move(fault));
  }
  done = true;
  changes.get();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();

  // The metrics' own request is counted once its text is made.
  const auto metrics = test::Get(service_.Port(), "/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(Total(metrics->body, "hazeboard_requests_total"), asked);
  EXPECT_EQ(Total(metrics->body, "hazeboard_request_duration_seconds_count"), asked);
  EXPECT_GE(changed, kChanges);
}

}  // namespace
}  // namespace hazeboard::service
