#include "http/http_server.h"

#include <microhttpd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/sockets.h"

namespace hazeboard::service {
namespace {

// How long a stop waits for the requests in flight; a stalled reader is cut off after the
// idle timeout anyway.
constexpr auto kDrainLimit = std::chrono::seconds{kIdleTimeoutSeconds};

class Socket {
 public:
  Socket() = default;
  explicit Socket(NativeSocket fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, kNoSocket)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, kNoSocket);
    }
    return *this;
  }
  ~Socket() { Close(); }

  explicit operator bool() const { return fd_ != kNoSocket; }
  NativeSocket Get() const { return fd_; }
  NativeSocket Release() { return std::exchange(fd_, kNoSocket); }

 private:
  void Close() {
    if (fd_ != kNoSocket) CloseSocket(fd_);
    fd_ = kNoSocket;
  }
  NativeSocket fd_ = kNoSocket;
};

struct DaemonStop {
  void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
struct ResponseFree {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};

// What the transport keeps of one request: its target as sent, because the library decodes
// the path and splits the query in place before the handler sees them.
struct RequestContext {
  std::string target;
  bool headRead = false;
  std::size_t bodyBytes = 0;
  bool answered = false;
};

// The address in the canonical text ClientAddress and the proxy setting use: an IPv4 address
// mapped into IPv6 as the IPv4 one.
std::string AddressText(const sockaddr* address) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text.data(),
              text.size());
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      inet_ntop(AF_INET, &v6.s6_addr[12], text.data(), text.size());
    } else {
      inet_ntop(AF_INET6, &v6, text.data(), text.size());
    }
  }
  return text.data();
}

// What the transport keeps of one connection: its peer's address, worked out once, and whether
// it was taken from a listening socket's queue at a stop.
struct ConnectionContext {
  std::string peer;
  bool queuedAtStop = false;
};

std::string PeerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info == nullptr ? std::string() : AddressText(info->client_addr);
}

std::string_view KnownPeer(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  const auto* context =
      info == nullptr ? nullptr : static_cast<const ConnectionContext*>(info->socket_context);
  return context == nullptr ? std::string_view() : std::string_view(context->peer);
}

// The address and port the connection came to, as an authority.
std::string LocalAuthority(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return {};
  const auto local = BoundAddress(info->connect_fd);
  if (!local) return {};
  const std::string address = AddressText(reinterpret_cast<const sockaddr*>(&*local));
  if (address.empty()) return {};
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(PortOf(*local));
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* name, const char* value) {
  static_cast<std::vector<std::pair<std::string_view, std::string_view>>*>(cls)->emplace_back(
      name, value == nullptr ? "" : value);
  return MHD_YES;
}

ssize_t NoContent(void*, std::uint64_t, char*, std::size_t) {
  return MHD_CONTENT_READER_END_OF_STREAM;
}

// A 304 may carry no Content-Length but the 200's (RFC 9110, 8.6), and caches take a 0 for the
// stored length. libmicrohttpd 0.9.75 writes one for every reply of known size and chunks every
// other unless told to answer as HTTP/1.0 would, ending the connection: then it writes neither.
// Revalidations come at most once a minute per cached reply, so the closed connection is cheap.
std::unique_ptr<MHD_Response, ResponseFree> NotModifiedResponse() {
  std::unique_ptr<MHD_Response, ResponseFree> response(
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64, &NoContent, nullptr, nullptr));
  if (response && MHD_set_response_options(response.get(), MHD_RF_HTTP_1_0_COMPATIBLE_STRICT,
                                           MHD_RO_END) != MHD_YES) {
    response.reset();
  }
  return response;
}

using MadeBytes = std::shared_ptr<const std::string>;

void ReleaseMade(void* held) {
  const std::unique_ptr<MadeBytes> release(static_cast<MadeBytes*>(held));
}

// The reply's body: copied, or when it was made once and shared, lent to the library, which
// lets it go once the reply is sent.
std::unique_ptr<MHD_Response, ResponseFree> BodyResponse(Reply& reply) {
  if (!reply.made) {
    return std::unique_ptr<MHD_Response, ResponseFree>(MHD_create_response_from_buffer(
        reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY));
  }
  auto held = std::make_unique<MadeBytes>(std::move(reply.made));
  const std::string& bytes = **held;
  std::unique_ptr<MHD_Response, ResponseFree> response(
      MHD_create_response_from_buffer_with_free_callback_cls(
          bytes.size(), const_cast<char*>(bytes.data()), &ReleaseMade, held.get()));
  if (response) held.release();  // the library's now
  return response;
}

// `last` ends the connection after the reply, as a stopping server reads no more requests.
MHD_Result Send(MHD_Connection* connection, Reply& reply, bool last) {
  if (last) reply.headers.emplace_back("Connection", "close");
  const std::unique_ptr<MHD_Response, ResponseFree> response(
      reply.status == 304 ? NotModifiedResponse() : BodyResponse(reply));
  for (const auto& [name, value] : reply.headers) {
    if (MHD_add_response_header(response.get(), name.c_str(), value.c_str()) != MHD_YES) {
      return MHD_NO;
    }
  }
  return MHD_queue_response(connection, static_cast<unsigned>(reply.status), response.get());
}

}  // namespace

struct HttpServer::State {
  SocketLibrary sockets;  // first: started before any socket and ended after the last
  Handler handler;
  ServerShape shape;
  std::vector<Socket> listeners;  // one a daemon

  std::mutex stopMutex;
  std::condition_variable stopWake;
  bool stopping = false;
  std::atomic<bool> draining{false};

  std::mutex countMutex;
  unsigned connectionsInAll = 0;
  std::unordered_map<std::string, unsigned> connectionsPerAddress;
  // Connections taken from the queues at a stop: handed to a daemon, not yet started there, and
  // started but not yet closed.
  std::set<NativeSocket> handedAtStop;
  unsigned openFromStop = 0;
  std::atomic<int> inFlight{0};

  struct InHandler {
    explicit InHandler(std::atomic<int>& count) : count_(count) { ++count_; }
    InHandler(const InHandler&) = delete;
    InHandler& operator=(const InHandler&) = delete;
    ~InHandler() { --count_; }

   private:
    std::atomic<int>& count_;
  };

  // One daemon's handler calls in progress, over its threads: a connection taken at a stop goes
  // to a daemon none of whose threads is busy, as the library picks the thread.
  struct Lane {
    State* state = nullptr;
    std::atomic<int> inHandler{0};
  };

  // The threads accept at once, each from its own share of new connections, so the limits are
  // kept here, over all of them: a slot is taken in the same step as the counts are checked, not
  // when the connection starts, and given back when the connection closes. A connection the
  // library then fails to set up (out of memory) keeps its slot.
  static MHD_Result Admit(void* cls, const sockaddr* address, socklen_t) {
    State& state = *static_cast<State*>(cls);
    const std::string peer = AddressText(address);
    std::lock_guard lock(state.countMutex);
    if (state.connectionsInAll >= state.shape.maxConnections) return MHD_NO;
    if (peer != state.shape.unlimitedPeer) {
      unsigned& held = state.connectionsPerAddress[peer];
      if (held >= kMaxConnectionsPerAddress) return MHD_NO;
      ++held;
    }
    ++state.connectionsInAll;
    return MHD_YES;
  }

  static void CountConnection(void* cls, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
    State& state = *static_cast<State*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto context =
          std::make_unique<ConnectionContext>(ConnectionContext{PeerAddress(connection)});
      // Only a stop hands connections over, so until then this costs no lock.
      const MHD_ConnectionInfo* info =
          state.draining ? MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)
                         : nullptr;
      if (info != nullptr) {
        std::lock_guard lock(state.countMutex);
        context->queuedAtStop = state.handedAtStop.erase(info->connect_fd) == 1;
      }
      *socketContext = context.release();
      return;
    }
    const std::unique_ptr<ConnectionContext> context(
        static_cast<ConnectionContext*>(std::exchange(*socketContext, nullptr)));
    if (!context) return;
    std::lock_guard lock(state.countMutex);
    if (context->queuedAtStop) --state.openFromStop;
    --state.connectionsInAll;
    if (const auto found = state.connectionsPerAddress.find(context->peer);
        found != state.connectionsPerAddress.end() && --found->second == 0) {
      state.connectionsPerAddress.erase(found);
    }
  }

  // Called with the request line's target before anything is decoded; what it returns comes
  // back to the handler and to RequestDone.
  static void* RequestStarts(void*, const char* target, MHD_Connection*) {
    return std::make_unique<RequestContext>(RequestContext{target}).release();
  }

  static MHD_Result Answer(void* cls, MHD_Connection* connection, const char* path,
                           const char* method, const char* version, const char*,
                           std::size_t* uploadSize, void** requestContext) {
    Lane& lane = *static_cast<Lane*>(cls);
    State& state = *lane.state;
    auto* context = static_cast<RequestContext*>(*requestContext);
    if (context == nullptr) return MHD_NO;
    // The first call comes with the head alone, later ones with pieces of a body, the last
    // with none; a reply queued before that last call makes the library close the connection.
    if (!context->headRead) {
      context->headRead = true;
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      context->bodyBytes += *uploadSize;
      *uploadSize = 0;
      return context->bodyBytes <= kMaxBodyBytes ? MHD_YES : MHD_NO;
    }
    if (context->answered) return MHD_YES;
    context->answered = true;
    ++state.inFlight;

    const std::string_view peer = KnownPeer(connection);
    const std::string local =
        context->target.starts_with('/') ? std::string() : LocalAuthority(connection);
    Request request{method, context->target, path, version, {}, peer, local};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &request.headers);
    const InHandler busy(lane.inHandler);
    try {
      Reply reply = state.handler(request);
      return Send(connection, reply, state.draining);
    } catch (const std::exception&) {
      return MHD_NO;  // closes the connection
    }
  }

  static void RequestDone(void* cls, MHD_Connection*, void** requestContext,
                          MHD_RequestTerminationCode) {
    const std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(*requestContext));
    *requestContext = nullptr;
    if (context && context->answered) --static_cast<State*>(cls)->inFlight;
  }
  // Takes every connection still queued on `listener` and gives each to a daemon whose threads
  // are in no handler, else to the next in turn; the library runs Admit on it, so the limits hold.
  void HandOverQueued(NativeSocket listener,
                      const std::vector<std::unique_ptr<MHD_Daemon, DaemonStop>>& daemons,
                      const std::vector<Lane>& lanes) {
    std::size_t turn = 0;
    sockaddr_storage peer{};
    socklen_t length = 0;
    for (NativeSocket queued = AcceptQueued(listener, peer, length); queued != kNoSocket;
         queued = AcceptQueued(listener, peer, length)) {
      std::size_t chosen = turn++ % lanes.size();
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[(chosen + i) % lanes.size()].inHandler == 0) {
          chosen = (chosen + i) % lanes.size();
          break;
        }
      }
      {
        std::lock_guard lock(countMutex);
        handedAtStop.insert(queued);
        ++openFromStop;
      }
      // The library owns the socket from here, and closes it when it cannot take it.
      if (MHD_add_connection(daemons[chosen].get(), queued, reinterpret_cast<sockaddr*>(&peer),
                             length) != MHD_YES) {
        std::lock_guard lock(countMutex);
        if (handedAtStop.erase(queued) == 1) --openFromStop;
      }
    }
  }

  // Until the requests in flight and the connections handed over at the stop are done.
  bool Draining() {
    std::lock_guard lock(countMutex);
    return inFlight > 0 || openFromStop > 0;
  }
};

HttpServer::HttpServer(Handler handler, ServerShape shape) : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
  state_->shape = std::move(shape);
}

HttpServer::~HttpServer() = default;

std::optional<int> HttpServer::Bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  const unsigned threads = std::max(1u, state_->shape.threads);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    std::vector<Socket> group;
    for (const NativeSocket socket : OpenListeners(*address, threads)) group.emplace_back(socket);
    if (group.empty()) continue;
    const auto chosen = BoundPort(group.front().Get());
    if (!chosen) continue;
    state_->listeners = std::move(group);
    return chosen;
  }
  return std::nullopt;
}

bool HttpServer::Run(const std::function<void()>& serving) {
  State& state = *state_;
  {
    std::lock_guard lock(state.stopMutex);
    if (state.stopping) return true;
  }
  if (state.listeners.empty()) return false;

  // A daemon for each listening socket, with the library's pool of its share of the threads:
  // on Linux a pair on each socket of the port's group, so that a new connection wakes only the
  // two threads of the socket the kernel gives it to, and the one of them that is free accepts
  // it; on Windows one socket and a pool of every thread. Each thread polls its share of
  // the connections with poll, not epoll, on Linux too: libmicrohttpd 0.9.75 quiesces an epoll
  // pool racily (a worker that wakes meanwhile takes the listening socket out of its epoll set
  // first, and the library then aborts on the second removal), so a stop under traffic could
  // crash the service, while a poll thread is told to quiesce through its own wake-up channel.
  // Windows has no epoll, and its select would cap the connections at its FD_SETSIZE.
  // Each thread may hold every connection the limit allows, as the shares may be uneven; Admit
  // keeps the limit over all of them. Turbo leaves out the shutdown(SHUT_WR) before each close,
  // which costs a call and sends nothing close() does not. Declared first so that they are closed
  // only after the daemons have stopped (see below).
  std::vector<Socket> handedBack;
  std::vector<State::Lane> lanes(state.listeners.size());
  std::vector<std::unique_ptr<MHD_Daemon, DaemonStop>> daemons;
  const unsigned threads = std::max(1u, state.shape.threads);
  const auto daemonCount = static_cast<unsigned>(state.listeners.size());
  for (unsigned i = 0; i < daemonCount; ++i) {
    // The first daemons take one thread more where the threads do not divide evenly.
    const unsigned poolSize = threads / daemonCount + (i < threads % daemonCount ? 1 : 0);
    const unsigned connections = std::max(1u, state.shape.maxConnections) * poolSize;
    lanes[i].state = &state;
    // The library owns the socket from here: a start that fails closes it too, and a second
    // close could hit a descriptor another thread has opened since.
    const NativeSocket listening = state.listeners[i].Release();
    daemons.emplace_back(MHD_start_daemon(
        MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_TURBO, 0, &State::Admit, &state,
        &State::Answer, &lanes[i], MHD_OPTION_LISTEN_SOCKET, listening, MHD_OPTION_THREAD_POOL_SIZE,
        poolSize > 1 ? poolSize : 0u, MHD_OPTION_CONNECTION_LIMIT, connections,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionMemoryBytes, MHD_OPTION_URI_LOG_CALLBACK, &State::RequestStarts, &state,
        MHD_OPTION_NOTIFY_COMPLETED, &State::RequestDone, &state, MHD_OPTION_NOTIFY_CONNECTION,
        &State::CountConnection, &state, MHD_OPTION_END));
    if (!daemons.back()) return false;
  }
  if (serving) serving();

  {
    std::unique_lock lock(state.stopMutex);
    state.stopWake.wait(lock, [&state] { return state.stopping; });
  }
  // The listening sockets are handed back and refuse new connections at once. A thread busy
  // in a handler has left the connections the kernel gave it in its socket's queue, and
  // refusing would reset them: they go to a free thread first, with a reply that ends them.
  // On Linux the sockets stay open until the daemons have stopped, as a thread may still hold
  // one in the set it polls.
  state.draining = true;
  for (const auto& daemon : daemons) handedBack.emplace_back(MHD_quiesce_daemon(daemon.get()));
  for (Socket& socket : handedBack) {
    if (!socket) continue;
    state.HandOverQueued(socket.Get(), daemons, lanes);
    if (!StopListening(socket.Get())) socket.Release();
  }
  // Then the requests in flight on every thread, and those of the connections handed over,
  // finish before the daemons close every connection.
  const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
  while (state.Draining() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
  return true;
}

void HttpServer::Stop() {
  std::lock_guard lock(state_->stopMutex);
  state_->stopping = true;
  state_->stopWake.notify_all();
}

}  // namespace hazeboard::service
