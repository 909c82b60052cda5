#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hazeboard {

class FetchError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpReplyBody {
  std::string bytes;
  std::string contentType;  // raw header value, "" when the reply had none
};

// How long a request may wait on the server. A server that stops sending fails the request;
// one that keeps sending, however slowly, is never cut off.
struct HttpLimits {
  std::chrono::seconds connect{30};
  // Fails when less than one byte a second arrives over this span.
  std::chrono::seconds stall{60};
};

// A plain-HTTP client: HTTP/1.1, the given User-Agent, no proxy, no redirects followed. Only a
// 2xx reply counts as a success. It may serve many commands: each GET resolves, connects and
// closes on its own, while libcurl's handle and options are made at the first and kept.
class HttpClient final {
 public:
  explicit HttpClient(std::string userAgent, HttpLimits limits = {});
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Throws FetchError on any failure. A body cut short by an orderly close is
  // returned as far as it arrived.
  HttpReplyBody Get(const std::string& address);

  // Get, with the body decoded to text by its declared charset.
  std::u16string GetText(const std::string& address);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace hazeboard
