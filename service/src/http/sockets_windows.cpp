#include <stdexcept>
#include <vector>

#include "http/sockets.h"

namespace hazeboard::service {

SocketLibrary::SocketLibrary() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
}

SocketLibrary::~SocketLibrary() { ::WSACleanup(); }

std::vector<NativeSocket> OpenListeners(const addrinfo& address, unsigned) {
  const SOCKET socket = ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                     nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return {};
  // Windows lets SO_REUSEADDR take over a port in use; exclusive use makes a second service
  // on the same port fail to bind, as on Linux. A restarted service binds at once anyway.
  const BOOL on = TRUE;
  u_long nonBlocking = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on) != 0 ||
      ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0 ||
      ::bind(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 ||
      ::listen(socket, SOMAXCONN) != 0) {
    ::closesocket(socket);
    return {};
  }
  return {socket};
}

NativeSocket OpenStreamSocket() {
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

void CloseSocket(NativeSocket socket) { ::closesocket(socket); }

// Winsock cannot stop a socket listening short of closing it, else connections would wait in
// its backlog until the daemon stops. Closing it under libmicrohttpd's poll thread is safe:
// without epoll no later call on it can abort, and a quiesced daemon no longer accepts.
bool StopListening(NativeSocket socket) {
  ::closesocket(socket);
  return false;
}

NativeSocket AcceptQueued(NativeSocket listener, sockaddr_storage& peer, socklen_t& length) {
  for (;;) {
    int size = sizeof peer;
    const SOCKET socket = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
    length = size;
    // A connection the peer reset while it waited is gone; the next may still be there.
    if (socket != INVALID_SOCKET || ::WSAGetLastError() != WSAECONNRESET) return socket;
  }
}

int WaitReadable(NativeSocket socket, int timeoutMs) {
  WSAPOLLFD wanted{socket, POLLRDNORM, 0};
  return ::WSAPoll(&wanted, 1, timeoutMs);
}

int SendFlags() { return 0; }

}  // namespace hazeboard::service
