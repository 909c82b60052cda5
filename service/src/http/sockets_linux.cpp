#include <poll.h>
#include <unistd.h>

#include "http/sockets.h"

namespace hazeboard::service {

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

NativeSocket OpenListener(const addrinfo& address) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
  if (fd < 0) return kNoSocket;
  // Only skips the TIME_WAIT delay after a restart; no SO_REUSEPORT, so a second service on
  // the same port fails to bind instead of sharing it unnoticed.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, address.ai_addr, address.ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

NativeSocket OpenStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void CloseSocket(NativeSocket socket) { ::close(socket); }

// A listening socket shut down for reading stops listening: queued and new connections are reset.
bool StopListening(NativeSocket socket) {
  ::shutdown(socket, SHUT_RD);
  return true;
}

int WaitReadable(NativeSocket socket, int timeoutMs) {
  pollfd wanted{socket, POLLIN, 0};
  return ::poll(&wanted, 1, timeoutMs);
}

int SendFlags() { return MSG_NOSIGNAL; }

}  // namespace hazeboard::service
