#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/routes.h"

namespace hazeboard::service {

// Enough for a proxy's pool and thousands of program windows at once; each costs a file
// descriptor and its memory below, not a thread.
inline constexpr unsigned kMaxConnections = 4096;
// One address may hold this many; a benchmark or a browser behind one address opens 64, so
// never lower. More are closed at once, so one client cannot take every slot.
inline constexpr unsigned kMaxConnectionsPerAddress = 128;
// A connection that sends nothing (or stops sending halfway) is closed after this.
inline constexpr unsigned kIdleTimeoutSeconds = 10;
// All a connection may allocate: the request head (its own limit is in routes.h, the rest is
// the library's parsed fields) and the reply's head; bodies are sent from their own buffer.
inline constexpr std::size_t kConnectionMemoryBytes = 16 * 1024;
// No route takes a body; a small one is read and dropped so the connection can go on, a
// larger one closes it.
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024;

using Handler = std::function<Reply(const Request&)>;

struct ServerShape {
  unsigned threads = 1;
  unsigned maxConnections = kMaxConnections;  // in total, over every thread
  // Canonical address text of a peer exempt from the per-address limit: a trusted proxy
  // carries every client's requests.
  std::optional<std::string> unlimitedPeer;
};

// The HTTP transport: event-driven threads of the server library's own, each polling its
// share of the connections, that hand each complete request head to `handler` (on any of
// them, several at once) and send what it answers. The only code that knows the server library.
class HttpServer {
 public:
  HttpServer(Handler handler, ServerShape shape);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // Opens the listening socket; port 0 takes any free one. Returns the port, or nullopt.
  std::optional<int> Bind(const std::string& host, int port);
  // Serves until Stop(), calling `serving` once every thread serves: then stops accepting,
  // answers the requests in flight and those already waiting to be accepted, and closes every
  // connection. False when it could not serve.
  bool Run(const std::function<void()>& serving = {});
  // Ends Run() from any thread, also one that has not started serving yet.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hazeboard::service
