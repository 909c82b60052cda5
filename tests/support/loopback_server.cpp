#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace hazeboard::test {
namespace {

constexpr int kPollMillis = 50;
constexpr auto kRequestDeadline = std::chrono::seconds(10);

int OpenListener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool WaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, kPollMillis) > 0;
}

// False when the client went away; nothing more is worth sending then.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LoopbackServer::LoopbackServer(std::vector<ScriptedReply> replies)
    : replies_(std::move(replies)), listener_(OpenListener(port_)) {
  if (replies_.empty()) replies_.push_back({});
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LoopbackServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::ConnectionCount() const { return connections_; }

void LoopbackServer::Serve() {
  while (!stopping_) {
    if (!WaitReadable(listener_)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const std::size_t index = connections_++;
    Answer(connection, replies_[std::min(index, replies_.size() - 1)]);
  }
}

void LoopbackServer::Answer(int connection, const ScriptedReply& reply) {
  if (reply.readRequest) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_ &&
           std::chrono::steady_clock::now() < deadline) {
      if (!WaitReadable(connection)) continue;
      char buffer[4096];
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::lock_guard lock(mutex_);
    requests_.push_back(head);
  }
  bool connected = SendAll(connection, reply.bytes);
  for (const ScriptedReply::Piece& piece : reply.pieces) {
    if (!connected) break;
    // Short sleeps keep the destructor's wait bounded.
    const auto due = std::chrono::steady_clock::now() + piece.pause;
    while (!stopping_ && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(kPollMillis)));
    }
    if (stopping_) break;
    connected = SendAll(connection, piece.bytes);
  }
  if (reply.close == ScriptedReply::Close::Reset) {
    const linger abortive{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  } else {
    ::shutdown(connection, SHUT_WR);
  }
  ::close(connection);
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

std::string ClosedPortHost() {
  int port = 0;
  const int fd = OpenListener(port);
  ::close(fd);
  return "127.0.0.1:" + std::to_string(port);
}

}  // namespace hazeboard::test
