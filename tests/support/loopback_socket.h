#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hazeboard::test {

// A TCP socket of the loopback server, closed by its destructor. Winsock on Windows, POSIX
// sockets elsewhere; on Windows each open socket also holds a Winsock start-up of its own.
class LoopbackSocket final {
 public:
  LoopbackSocket() = default;
  LoopbackSocket(LoopbackSocket&& other) noexcept;
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket();

  // Listens on 127.0.0.1 at a port the system picks.
  static LoopbackSocket Listen();
  int Port() const;

  explicit operator bool() const { return handle_ != kNone; }
  // False when nothing arrived (a connection or bytes) within the wait.
  bool WaitReadable(std::chrono::milliseconds wait) const;
  // An invalid socket when the connection went away before it was taken.
  LoopbackSocket Accept() const;
  // The byte count; 0 at the peer's end, negative on an error.
  std::ptrdiff_t Receive(char* buffer, std::size_t size) const;
  // False when the peer went away; nothing more is worth sending then.
  bool SendAll(std::string_view bytes) const;
  // The close that follows is a reset (RST) rather than an orderly end.
  void ResetOnClose() const;
  void ShutdownWrite() const;

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit LoopbackSocket(std::intptr_t handle) : handle_(handle) {}
  void Close() noexcept;

  std::intptr_t handle_ = kNone;  // a SOCKET on Windows, a file descriptor elsewhere
};

// False under Wine, whose sockets end a stream in order where a reset (RST) follows bytes the
// program has received; Windows and Linux report the reset.
bool ResetAfterBytesIsSeen();

}  // namespace hazeboard::test
