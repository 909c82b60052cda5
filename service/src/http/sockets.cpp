/*
 * Reads back the local address a socket is bound to, and its port, so a socket bound to port 0
 * reports the port the system chose.
 */
#include "http/sockets.h"

#include <cstdint>

namespace hazeboard::service {

std::optional<sockaddr_storage> BoundAddress(NativeSocket socket) {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return std::nullopt;
  return bound;
}

int PortOf(const sockaddr_storage& address) {
  // Any family other than IPv6 is read as IPv4; the port is in network byte order until ntohs
  // converts it.
  const std::uint16_t port = address.ss_family == AF_INET6
                                 ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                                 : reinterpret_cast<const sockaddr_in*>(&address)->sin_port;
  return ntohs(port);
}

std::optional<int> BoundPort(NativeSocket socket) {
  const auto bound = BoundAddress(socket);
  if (!bound) return std::nullopt;
  return PortOf(*bound);
}

}  // namespace hazeboard::service
