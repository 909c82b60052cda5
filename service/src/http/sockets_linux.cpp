#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "http/sockets.h"

namespace hazeboard::service {

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

namespace {

NativeSocket OpenOne(const sockaddr* address, socklen_t length, int family, int type, int protocol,
                     bool shared) {
  const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0) return kNoSocket;
  // SO_REUSEADDR only skips the TIME_WAIT delay after a restart.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if ((shared && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
      ::bind(fd, address, length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

}  // namespace

std::vector<NativeSocket> OpenListeners(const addrinfo& address, unsigned threads) {
  const auto open = [&address](const sockaddr* at, bool shared) {
    return OpenOne(at, address.ai_addrlen, address.ai_family, address.ai_socktype,
                   address.ai_protocol, shared);
  };
  // A plain socket first, so that a port another socket listens on (a second service's group
  // too) fails to bind instead of being shared unnoticed; it also chooses the port for port 0.
  const NativeSocket probe = open(address.ai_addr, false);
  if (probe == kNoSocket) return {};
  if (threads <= 1) return {probe};
  const auto chosen = BoundAddress(probe);
  CloseSocket(probe);
  if (!chosen) return {};
  std::vector<NativeSocket> group;
  for (unsigned i = 0; i < threads; ++i) {
    const NativeSocket fd = open(reinterpret_cast<const sockaddr*>(&*chosen), true);
    if (fd == kNoSocket) {
      for (const NativeSocket opened : group) CloseSocket(opened);
      return {};
    }
    group.push_back(fd);
  }
  return group;
}

NativeSocket OpenStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void CloseSocket(NativeSocket socket) { ::close(socket); }

// A listening socket shut down for reading stops listening: queued and new connections are reset.
bool StopListening(NativeSocket socket) {
  ::shutdown(socket, SHUT_RD);
  return true;
}

NativeSocket AcceptQueued(NativeSocket listener, sockaddr_storage& peer, socklen_t& length) {
  for (;;) {
    length = sizeof peer;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A connection the peer reset while it waited is gone; the next may still be there.
    if (fd >= 0 || (errno != ECONNABORTED && errno != EINTR)) return fd;
  }
}

int WaitReadable(NativeSocket socket, int timeoutMs) {
  pollfd wanted{socket, POLLIN, 0};
  return ::poll(&wanted, 1, timeoutMs);
}

int SendFlags() { return MSG_NOSIGNAL; }

}  // namespace hazeboard::service
