#pragma once

#include <functional>
#include <optional>
#include <string>

#include "feed/feed.h"
#include "http/http_server.h"
#include "http/routes.h"
#include "readings/data_source.h"

namespace hazeboard::service {

// The service's HTTP side: its routes over the data of `data` (which must outlive it), served
// by the transport.
class HttpService {
 public:
  // `feed`, where given, must outlive it too.
  HttpService(const DataSource& data, ServiceSettings settings, const Feed* feed = nullptr);
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Opens the listening socket; port 0 takes any free one. Returns the port, or nullopt.
  std::optional<int> Bind(const std::string& host, int port) { return server_.Bind(host, port); }
  // Serves until Stop(), calling `serving` once it serves, then finishes the requests in
  // flight; false when it could not serve.
  bool Run(const std::function<void()>& serving = {}) { return server_.Run(serving); }
  // Ends Run() from any thread, also one that has not started serving yet.
  void Stop() { server_.Stop(); }

 private:
  Routes routes_;
  HttpServer server_;
};

}  // namespace hazeboard::service
