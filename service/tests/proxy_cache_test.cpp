// The deployment's nginx site in front of two service instances: the cache answers repeats,
// and the address lookup still reports the client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "http_client.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;

std::optional<std::filesystem::path> FindNginx() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return std::nullopt;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceLine(std::string& text, const std::string& line, const std::string& with) {
  const std::size_t at = text.find(line);
  if (at == std::string::npos) throw std::runtime_error("the site has no line " + line);
  text.replace(at, line.size(), with);
}

// The site as shipped, moved to loopback ports and the test's own directory.
std::string TestSite(const test::TempDir& dir, int listenPort, const std::vector<int>& instances) {
  std::string site = ReadFile(HAZEBOARD_NGINX_SITE);
  ReplaceLine(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(listenPort) + ";");
  ReplaceLine(site, "listen [::]:80;", "");
  std::string servers;
  for (const int port : instances) servers += "server 127.0.0.1:" + std::to_string(port) + "; ";
  ReplaceLine(site, "server 127.0.0.1:8765;", servers);
  ReplaceLine(site, "/var/cache/nginx/hazeboard", (dir.Path() / "cache").string());
  const std::string temp = dir.Path().string();
  return "pid " + temp + "/nginx.pid;\nevents { worker_connections 256; }\nhttp {\n" +
         "access_log off;\nclient_body_temp_path " + temp + "/body;\nproxy_temp_path " + temp +
         "/proxy;\nfastcgi_temp_path " + temp + "/fastcgi;\nuwsgi_temp_path " + temp +
         "/uwsgi;\nscgi_temp_path " + temp + "/scgi;\n" + site + "\n}\n";
}

class ProxyCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto nginx = FindNginx();
    if (!nginx) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light); not tested";
    std::vector<int> ports;
    for (int i = 0; i < 2; ++i) {
      instances_.push_back(std::make_unique<test::ChildProcess>(std::vector<std::string>{
          HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--trusted-proxy", "127.0.0.1"}));
      const auto port = test::ServicePort(*instances_.back());
      ASSERT_TRUE(port);
      ports.push_back(*port);
    }
    port_ = test::FreeLoopbackPort();
    test::WriteFile(dir_.Path() / "nginx.conf", TestSite(dir_, port_, ports));
    nginx_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        nginx->string(), "-p", dir_.Path().string(), "-c", (dir_.Path() / "nginx.conf").string(),
        "-e", (dir_.Path() / "error.log").string(), "-g", "daemon off; master_process off;"});
    ASSERT_TRUE(test::WaitUntil([&] { return test::Get(port_, "/healthz").has_value(); }))
        << ReadFile(dir_.Path() / "error.log");
  }

  test::TempDir dir_;
  std::vector<std::unique_ptr<test::ChildProcess>> instances_;
  std::unique_ptr<test::ChildProcess> nginx_;
  int port_ = 0;
};

TEST_F(ProxyCache, AnswersTheSecondIdenticalQueryItself) {
  const std::string target = "/microservice/aqi?city=%E5%8C%97%E4%BA%AC";
  const auto first = test::Get(port_, target);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->Header("X-Cache-Status"), "MISS");
  const auto second = test::Get(port_, target);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Header("X-Cache-Status"), "HIT");
  EXPECT_EQ(second->body, first->body);
  EXPECT_EQ(second->Header("ETag"), first->Header("ETag"));
  EXPECT_NE(first->body.find("\"city\":\"北京\""), std::string::npos);

  const auto revalidated = test::Get(port_, target, {"If-None-Match: " + *first->Header("ETag")});
  ASSERT_TRUE(revalidated);
  EXPECT_EQ(revalidated->status, 304);
}

TEST_F(ProxyCache, AddressLookupShowsEachClient) {
  for (const char* client : {"127.0.0.5", "127.0.0.6", "127.0.0.5"}) {
    const auto reply =
        test::Fetch(port_, {"/Data/IP/ip.asp?t=20261215140000", "GET", {}, "", client});
    ASSERT_TRUE(reply) << client;
    EXPECT_EQ(reply->body, client);
    EXPECT_NE(reply->Header("X-Cache-Status"), "HIT");
  }
}

}  // namespace
}  // namespace hazeboard::service
