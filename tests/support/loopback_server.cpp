#include "support/loopback_server.h"

#include <algorithm>
#include <chrono>

namespace hazeboard::test {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kRequestDeadline = std::chrono::seconds(10);

}  // namespace

LoopbackServer::LoopbackServer(std::vector<ScriptedReply> replies)
    : replies_(std::move(replies)), listener_(LoopbackSocket::Listen()), port_(listener_.Port()) {
  if (replies_.empty()) replies_.push_back({});
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
}

std::string LoopbackServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::ConnectionCount() const { return connections_; }

void LoopbackServer::Serve() {
  while (!stopping_) {
    if (!listener_.WaitReadable(kPoll)) continue;
    const LoopbackSocket connection = listener_.Accept();
    if (!connection) continue;
    const std::size_t index = connections_++;
    Answer(connection, replies_[std::min(index, replies_.size() - 1)]);
  }
}

void LoopbackServer::Answer(const LoopbackSocket& connection, const ScriptedReply& reply) {
  if (reply.readRequest) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_ &&
           std::chrono::steady_clock::now() < deadline) {
      if (!connection.WaitReadable(kPoll)) continue;
      char buffer[4096];
      const std::ptrdiff_t n = connection.Receive(buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::lock_guard lock(mutex_);
    requests_.push_back(head);
  }
  bool connected = connection.SendAll(reply.bytes);
  for (const ScriptedReply::Piece& piece : reply.pieces) {
    if (!connected) break;
    // Short sleeps keep the destructor's wait bounded.
    const auto due = std::chrono::steady_clock::now() + piece.pause;
    while (!stopping_ && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), kPoll));
    }
    if (stopping_) break;
    connected = connection.SendAll(piece.bytes);
  }
  if (reply.close == ScriptedReply::Close::Reset) {
    connection.ResetOnClose();
  } else {
    connection.ShutdownWrite();
  }
}

std::string HttpReply(const std::string& status, const std::string& headers,
                      const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<ScriptedReply::Piece> Drip(const std::string& bytes, std::chrono::milliseconds pause) {
  std::vector<ScriptedReply::Piece> pieces;
  pieces.reserve(bytes.size());
  for (const char byte : bytes) pieces.push_back({pause, std::string(1, byte)});
  return pieces;
}

bool ResetGoesUnseen(const ScriptedReply& reply) {
  return reply.close == ScriptedReply::Close::Reset && !reply.bytes.empty() &&
         !ResetAfterBytesIsSeen();
}

std::string ClosedPortHost() {
  // The port is free again once the listener is gone.
  const int port = LoopbackSocket::Listen().Port();
  return "127.0.0.1:" + std::to_string(port);
}

}  // namespace hazeboard::test
