#pragma once

// The system's socket calls, Winsock or POSIX, for the transport and the address rules.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <optional>
#include <vector>

namespace hazeboard::service {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket kNoSocket = INVALID_SOCKET;
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
#endif

// Holds the socket library while the object lives (Winsock needs starting); nothing on Linux.
class SocketLibrary {
 public:
  SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
  ~SocketLibrary();
};

// Non-blocking sockets listening on `address` for `threads` serving threads, not inherited by
// child processes, that fail to bind a port another socket listens on; none when it cannot be
// had. Linux gives one for each thread, all on one port (SO_REUSEPORT), so that the kernel hands
// each new connection to one thread instead of waking all; Winsock has no such balancing, and
// gives one for the whole pool.
std::vector<NativeSocket> OpenListeners(const addrinfo& address, unsigned threads);
// A blocking IPv4 stream socket, not inherited by child processes; kNoSocket when none.
NativeSocket OpenStreamSocket();
void CloseSocket(NativeSocket socket);
// Makes a listening socket refuse new connections at once. Linux shuts it down, and it stays
// open for the caller to close (true); Winsock can refuse them only by closing it (false).
bool StopListening(NativeSocket socket);
// One connection still queued on a non-blocking listening socket, non-blocking itself, with its
// peer's address in `peer`; kNoSocket when the queue is empty.
NativeSocket AcceptQueued(NativeSocket listener, sockaddr_storage& peer, socklen_t& length);
// The address a socket is bound to, and the port of such an address.
std::optional<sockaddr_storage> BoundAddress(NativeSocket socket);
int PortOf(const sockaddr_storage& address);
// The port a socket is bound to.
std::optional<int> BoundPort(NativeSocket socket);
// Waits up to `timeoutMs` for `socket` to be readable: >0 when it is, 0 on time out, <0 on error.
int WaitReadable(NativeSocket socket, int timeoutMs);
// send()'s flags: no SIGPIPE for a peer that closed, where the system would raise one.
int SendFlags();

}  // namespace hazeboard::service
