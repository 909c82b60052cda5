/*
 * A test client over a bare TCP socket. The constructor binds to a chosen loopback source address
 * and then connects. Send pushes bytes unchanged. Every read goes through ReadSome, which waits
 * against a deadline shared by one call. ReadReply cuts one reply out by its Content-Length and
 * keeps any extra bytes in pending_. ReadUntilClosed starts from those leftovers, so bytes that
 * arrived behind an earlier reply are not lost.
 */
#include "raw_connection.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "http/sockets.h"

namespace hazeboard::service::test {
namespace {

sockaddr_in Loopback(const std::string& address, int port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton returns 1 only for a valid dotted IPv4 text; 0 or -1 lead to the throw.
  if (inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1) {
    throw std::invalid_argument("not an IPv4 address: " + address);
  }
  return out;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& source)
    : fd_(OpenStreamSocket()) {
  if (fd_ == kNoSocket) throw std::runtime_error("no socket");
  // Port 0 lets the system pick the source port, so only the address is fixed.
  const sockaddr_in from = Loopback(source, 0);
  const sockaddr_in to = Loopback("127.0.0.1", port);
  // Binding before connect is what fixes the source address the server sees.
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    // The socket is closed here because a constructor that throws never runs the destructor.
    CloseSocket(fd_);
    throw std::runtime_error("cannot connect from " + source);
  }
}

RawConnection::~RawConnection() { CloseSocket(fd_); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take fewer bytes than offered, so the loop drops what went and sends the rest.
    const auto sent = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), SendFlags());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // The remaining time is cut to whole milliseconds, so less than 1 ms left already counts as
  // expired.
  if (left.count() <= 0) return false;
  if (WaitReadable(fd_, static_cast<int>(left.count())) <= 0) return false;
  std::array<char, 16384> buffer{};
  const auto got = ::recv(fd_, buffer.data(), static_cast<int>(buffer.size()), 0);
  if (got <= 0) return false;
  into.append(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

RawConnection::Received RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // pending_ is cleared after the move because a moved-from string's contents are unspecified.
  Received received{std::move(pending_), false};
  pending_.clear();
  while (ReadSome(received.bytes, deadline)) {
  }
  // The loop stops on a close, an error or the deadline; stopping while time is left is reported
  // as closed.
  received.closed = std::chrono::steady_clock::now() < deadline;
  return received;
}

std::string RawConnection::ReadReply(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t headEnd = pending_.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const std::size_t field = pending_.find("Content-Length: ");
      if (field == std::string::npos || field > headEnd) return {};
      // 16 is the length of "Content-Length: ". For example, a head ending at 100 with a length of
      // 20 needs 100 + 4 + 20 = 124 bytes before the reply is returned.
      const std::size_t length = std::strtoul(pending_.c_str() + field + 16, nullptr, 10);
      const std::size_t total = headEnd + 4 + length;
      if (pending_.size() >= total) {
        std::string reply = pending_.substr(0, total);
        pending_.erase(0, total);
        return reply;
      }
    }
    if (!ReadSome(pending_, deadline)) return {};
  }
}

}  // namespace hazeboard::service::test
