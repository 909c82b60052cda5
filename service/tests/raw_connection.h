#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "http/sockets.h"

namespace hazeboard::service::test {

// A plain TCP connection to a loopback port, for what an HTTP client library hides: the
// source address, bytes sent as they are, and when the server closes.
class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `source` (a 127.x.y.z address; Linux and Windows route
  // all of them to the loopback device). Throws when it cannot.
  RawConnection(int port, const std::string& source);
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();

  bool Send(std::string_view bytes);

  struct Received {
    std::string bytes;
    bool closed = false;  // by the server, before the limit
  };
  // Reads until the server closes the connection or `limit` passes.
  Received ReadUntilClosed(std::chrono::milliseconds limit);
  // Reads one reply with a Content-Length body; "" when none arrived whole within `limit`.
  std::string ReadReply(std::chrono::milliseconds limit);

 private:
  // Appends what arrives within `limit`; false on a close or when nothing came.
  bool ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline);

  SocketLibrary sockets_;  // first: before the socket and after it
  NativeSocket fd_ = kNoSocket;
  std::string pending_;
};

}  // namespace hazeboard::service::test
