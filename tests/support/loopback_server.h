#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace hazeboard::test {

// What the server does on one accepted connection.
struct ScriptedReply {
  enum class Close { Orderly, Reset };
  std::string bytes;  // sent as they stand, after the request head has arrived
  Close close = Close::Orderly;
  bool readRequest = true;  // false: act at once, without waiting for the request
  // Sent after `bytes`, each after its pause: a slow or stalling server.
  struct Piece {
    std::chrono::milliseconds pause;
    std::string bytes;
  };
  std::vector<Piece> pieces = {};
};

// An HTTP server on 127.0.0.1 that answers each connection with the next scripted
// reply (the last one repeats) and records the request heads it received. Every
// wait is bounded, and the destructor stops it.
class LoopbackServer final {
 public:
  explicit LoopbackServer(std::vector<ScriptedReply> replies);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  // "127.0.0.1:<port>"
  std::string Host() const;
  std::vector<std::string> Requests() const;
  std::size_t ConnectionCount() const;

 private:
  void Serve();
  void Answer(const LoopbackSocket& connection, const ScriptedReply& reply);

  std::vector<ScriptedReply> replies_;
  LoopbackSocket listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A reply with a status line, the given extra header lines and a Content-Length.
std::string HttpReply(const std::string& status, const std::string& headers,
                      const std::string& body);

// The bytes one at a time, each after the pause.
std::vector<ScriptedReply::Piece> Drip(const std::string& bytes, std::chrono::milliseconds pause);

// True when the client cannot see this reply's reset here (see ResetAfterBytesIsSeen).
bool ResetGoesUnseen(const ScriptedReply& reply);
inline constexpr const char* kResetUnseen = "Wine ends the stream in order instead of a reset";

// "127.0.0.1:<port>" of a port where nothing listens.
std::string ClosedPortHost();

}  // namespace hazeboard::test
