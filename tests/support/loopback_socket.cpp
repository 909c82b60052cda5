#include "support/loopback_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <utility>

namespace hazeboard::test {
namespace {

#ifdef _WIN32
using Native = SOCKET;
using Length = int;
constexpr int kNoSignal = 0;  // Winsock raises no signal on a closed peer
constexpr int kShutdownWrite = SD_SEND;

// Winsock counts its start-ups, so every socket may own one.
bool StartNetwork() {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
void StopNetwork() { ::WSACleanup(); }
void CloseNative(Native s) { ::closesocket(s); }
int Poll(WSAPOLLFD* entry, int wait) { return ::WSAPoll(entry, 1, wait); }
using PollEntry = WSAPOLLFD;
Native OpenNative() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
Native AcceptNative(Native s) { return ::accept(s, nullptr, nullptr); }
bool IsValid(Native s) { return s != INVALID_SOCKET; }
// Wine's ntdll has an export of its own that Windows' lacks.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
using Native = int;
using Length = socklen_t;
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutdownWrite = SHUT_WR;

bool StartNetwork() { return true; }
void StopNetwork() {}
void CloseNative(Native s) { ::close(s); }
int Poll(pollfd* entry, int wait) { return ::poll(entry, 1, wait); }
using PollEntry = pollfd;
Native OpenNative() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
Native AcceptNative(Native s) { return ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC); }
bool IsValid(Native s) { return s >= 0; }
bool UnderWine() { return false; }
#endif

Native ToNative(std::intptr_t handle) { return static_cast<Native>(handle); }

}  // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

LoopbackSocket::~LoopbackSocket() { Close(); }

void LoopbackSocket::Close() noexcept {
  if (handle_ == kNone) return;
  CloseNative(ToNative(handle_));
  StopNetwork();
  handle_ = kNone;
}

LoopbackSocket LoopbackSocket::Listen() {
  if (!StartNetwork()) throw std::runtime_error("cannot start the network");
  const Native s = OpenNative();
  if (!IsValid(s)) {
    StopNetwork();
    throw std::runtime_error("socket failed");
  }
  LoopbackSocket listener(static_cast<std::intptr_t>(s));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  return listener;
}

int LoopbackSocket::Port() const {
  sockaddr_in address{};
  Length length = sizeof address;
  if (::getsockname(ToNative(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("getsockname failed");
  }
  return ntohs(address.sin_port);
}

bool LoopbackSocket::WaitReadable(std::chrono::milliseconds wait) const {
  PollEntry entry{};
  entry.fd = ToNative(handle_);
  entry.events = POLLIN;
  return Poll(&entry, static_cast<int>(wait.count())) > 0;
}

LoopbackSocket LoopbackSocket::Accept() const {
  if (!StartNetwork()) return {};
  const Native s = AcceptNative(ToNative(handle_));
  if (!IsValid(s)) {
    StopNetwork();
    return {};
  }
  return LoopbackSocket(static_cast<std::intptr_t>(s));
}

std::ptrdiff_t LoopbackSocket::Receive(char* buffer, std::size_t size) const {
  return ::recv(ToNative(handle_), buffer, static_cast<int>(size), 0);
}

bool LoopbackSocket::SendAll(std::string_view bytes) const {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n = ::send(ToNative(handle_), bytes.data() + sent,
                          static_cast<int>(bytes.size() - sent), kNoSignal);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void LoopbackSocket::ResetOnClose() const {
  const linger abortive{1, 0};
  ::setsockopt(ToNative(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

void LoopbackSocket::ShutdownWrite() const { ::shutdown(ToNative(handle_), kShutdownWrite); }

bool ResetAfterBytesIsSeen() { return !UnderWine(); }

}  // namespace hazeboard::test
