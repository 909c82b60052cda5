#pragma once

#include <memory>
#include <optional>
#include <string>

#include "index/breakpoints.h"
#include "readings/data_source.h"

namespace hazeboard::service {

struct ServiceSettings {
  Standard standard = Standard::Hj633_2012;
  std::string latestVersion = "1.0.20150424";
  std::optional<std::string> trustedProxy;  // canonical address text
};

// The HTTP side: routes requests to the replies and pages over the data of `data`, which must
// outlive it. Requests are served by a fixed pool of worker threads.
class HttpService {
 public:
  HttpService(const DataSource& data, ServiceSettings settings);
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;
  ~HttpService();

  // Opens the listening socket; port 0 takes any free one. Returns the port, or nullopt.
  std::optional<int> Bind(const std::string& host, int port);
  // Serves until Stop(); false when it could not.
  bool Run();
  // Ends Run() from any thread, also one that has not started listening yet.
  void Stop();

 private:
  struct Routes;
  std::unique_ptr<Routes> routes_;
};

}  // namespace hazeboard::service
