#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hazeboard::service::test {

struct HttpRequest {
  std::string target;  // sent exactly as written
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::string sourceAddress;  // the local address to connect from; "" for any
};

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of the field `name` (any case), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
};

// One request to 127.0.0.1:`port` on a connection of its own; nullopt when no complete reply
// arrived within 5 seconds.
std::optional<HttpReply> Fetch(int port, const HttpRequest& request);

inline std::optional<HttpReply> Get(int port, std::string target,
                                    std::vector<std::string> headers = {}) {
  return Fetch(port, {std::move(target), "GET", std::move(headers), "", ""});
}

}  // namespace hazeboard::service::test
