// The transport alone, with a handler of the test's own, on a pool of threads.
#include "http/http_server.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "raw_connection.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

constexpr unsigned kThreads = 4;
constexpr const char* kRequest = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The pool of kThreads threads, with `maxConnections` in total.
ServerShape Pool(unsigned maxConnections = kMaxConnections,
                 std::optional<std::string> unlimitedPeer = std::nullopt) {
  return {kThreads, maxConnections, std::move(unlimitedPeer)};
}

bool Refused(int port) {
  try {
    RawConnection connection(port, "127.0.0.1");
    return false;
  } catch (const std::runtime_error&) {
    return true;
  }
}

constexpr unsigned kEveryRequest = ~0u;

// The threads the handler ran on; the first `held` requests wait in the handler until
// Release(), so that requests in flight at once are on threads of their own.
class Recorder {
 public:
  explicit Recorder(unsigned held = 0) : held_(held) {}

  Reply operator()(const Request&) {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    const bool hold = entered_++ < held_;
    changed_.notify_all();
    if (hold) changed_.wait(lock, [this] { return released_; });
    return Reply{200, {{"Content-Type", "text/plain"}}, "finished", {}};
  }

  // Until `count` requests have entered the handler, for at most `limit`.
  bool WaitForEntered(unsigned count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return entered_ >= count; });
  }
  unsigned Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t Threads() {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned held_;
  bool released_ = false;
  unsigned entered_ = 0;
  std::set<std::thread::id> threads_;
};

// Lets the held requests go however the test ends: declared after the replies that wait for
// them, so that a failed assertion is reported instead of hanging in the server's stop.
struct ReleasedAtExit {
  Recorder& recorder;
  ~ReleasedAtExit() { recorder.Release(); }
};

// The transport with `recorder` as its handler, serving on a thread of the test's until
// destroyed (or stopped by the test).
class ServingPool {
 public:
  ServingPool(Recorder& recorder, ServerShape shape)
      : server_([&recorder](const Request& request) { return recorder(request); },
                std::move(shape)) {
    const auto port = server_.Bind("127.0.0.1", 0);
    if (!port) throw std::runtime_error("cannot bind a loopback port");
    port_ = *port;
    runner_ = std::thread([this] { served_ = server_.Run(); });
  }
  ServingPool(const ServingPool&) = delete;
  ServingPool& operator=(const ServingPool&) = delete;
  ~ServingPool() {
    server_.Stop();
    if (runner_.joinable()) runner_.join();
  }

  int Port() const { return port_; }
  void Stop() { server_.Stop(); }
  bool Served() {
    runner_.join();
    return served_;
  }

 private:
  HttpServer server_;
  int port_ = 0;
  bool served_ = false;
  std::thread runner_;
};

// A connection from `source` that has been served once, so the server holds it; nullptr when
// no reply came.
std::unique_ptr<RawConnection> Served(int port, const std::string& source) {
  auto connection = std::make_unique<RawConnection>(port, source);
  if (!connection->Send(kRequest) || connection->ReadReply(5s).empty()) return nullptr;
  return connection;
}

// Requests to /slow until one waits in the handler on each of `threads` threads. One at a time:
// a thread waiting in the handler accepts no connection, so the next lands on another thread,
// or, where every thread of the socket the kernel chose is busy, waits for one.
std::vector<std::future<std::optional<test::HttpReply>>> HoldEveryThread(Recorder& recorder,
                                                                         int port,
                                                                         unsigned threads) {
  std::vector<std::future<std::optional<test::HttpReply>>> replies;
  for (unsigned sent = 0; recorder.Threads() < threads && sent < 64; ++sent) {
    replies.push_back(std::async(std::launch::async, [port] { return test::Get(port, "/slow"); }));
    recorder.WaitForEntered(recorder.Entered() + 1, 200ms);
  }
  return replies;
}

// Thread counts that share evenly over the listening sockets and one that does not.
constexpr std::array kThreadCounts{3u, kThreads};

TEST(HttpServerStop, RefusesNewConnectionsAndFinishesTheRequestsInFlightOnEveryThread) {
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    Recorder recorder(kEveryRequest);
    const auto pool =
        std::make_unique<ServingPool>(recorder, ServerShape{threads, kMaxConnections, {}});
    const int port = pool->Port();
    auto replies = HoldEveryThread(recorder, port, threads);
    const ReleasedAtExit release{recorder};
    ASSERT_EQ(recorder.Threads(), threads);
    pool->Stop();
    EXPECT_TRUE(test::WaitUntil([&] { return Refused(port); }));
    EXPECT_EQ(replies.front().wait_for(200ms), std::future_status::timeout);

    // Each request in flight finishes, and so does one that was still waiting for a busy
    // thread when the server stopped.
    recorder.Release();
    for (auto& reply : replies) {
      const auto received = reply.get();
      ASSERT_TRUE(received);
      EXPECT_EQ(received->body, "finished");
      EXPECT_EQ(received->Header("Connection"), "close");
    }
    EXPECT_EQ(recorder.Entered(), replies.size());
    EXPECT_TRUE(pool->Served());
  }
}

// Threads in a handler accept nothing meanwhile, so the connections the kernel gives their
// socket wait in its queue; a stop must answer them, not reset them.
TEST(HttpServerStop, AnswersTheConnectionsQueuedBehindBusyThreads) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    Recorder recorder(kEveryRequest);
    const auto pool =
        std::make_unique<ServingPool>(recorder, ServerShape{threads, kMaxConnections, {}});
    const int port = pool->Port();
    auto held = HoldEveryThread(recorder, port, threads);
    const ReleasedAtExit release{recorder};
    ASSERT_EQ(recorder.Threads(), threads);
    std::vector<std::unique_ptr<RawConnection>> queued;
    for (unsigned i = 0; i < 32; ++i) {
      queued.push_back(std::make_unique<RawConnection>(port, "127.0.0.1"));
      ASSERT_TRUE(queued.back()->Send(kRequest));
    }
    pool->Stop();
    EXPECT_TRUE(test::WaitUntil([&] { return Refused(port); }));
    recorder.Release();

    for (auto& reply : held) {
      const auto received = reply.get();
      ASSERT_TRUE(received);
      EXPECT_EQ(received->body, "finished");
    }
    unsigned answered = 0;
    for (const auto& connection : queued) {
      const std::string reply = connection->ReadReply(5s);
      if (reply.ends_with("finished")) ++answered;
    }
    EXPECT_EQ(answered, queued.size());
    EXPECT_TRUE(pool->Served());
  }
}

TEST(HttpServerBind, ASecondServerCannotShareThePort) {
  Recorder recorder;
  ServingPool pool(recorder, Pool());
  HttpServer second([&recorder](const Request& request) { return recorder(request); }, Pool());
  EXPECT_FALSE(second.Bind("127.0.0.1", pool.Port()));
  EXPECT_TRUE(Served(pool.Port(), "127.0.0.15"));
}

TEST(HttpServerLimits, OneAddressGetsItsShareOverEveryThreadAndNoMore) {
  Recorder recorder;
  ServingPool pool(recorder, Pool());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < kMaxConnectionsPerAddress; ++i) {
    held.push_back(Served(pool.Port(), "127.0.0.7"));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
  EXPECT_GT(recorder.Threads(), 1u);  // the address's connections are spread over the pool

  RawConnection over(pool.Port(), "127.0.0.7");
  over.Send(kRequest);
  const auto received = over.ReadUntilClosed(5s);
  EXPECT_TRUE(received.closed);
  EXPECT_TRUE(received.bytes.empty());
  EXPECT_TRUE(Served(pool.Port(), "127.0.0.8"));

  held.pop_back();  // a closed connection frees its slot, whichever thread held it
  EXPECT_TRUE(test::WaitUntil([&] { return Served(pool.Port(), "127.0.0.7") != nullptr; }));
}

TEST(HttpServerLimits, TheTrustedProxyHasNoShareOnAnyThread) {
  Recorder recorder;
  ServingPool pool(recorder, Pool(kMaxConnections, "127.0.0.9"));
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i <= kMaxConnectionsPerAddress; ++i) {
    held.push_back(Served(pool.Port(), "127.0.0.9"));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
}

TEST(HttpServerLimits, TheConnectionLimitHoldsInTotalOverThePool) {
  constexpr unsigned kLimit = 2 * kThreads;
  Recorder recorder;
  ServingPool pool(recorder, Pool(kLimit));
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < kLimit; ++i) {
    held.push_back(Served(pool.Port(), "127.0.0.12"));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
  // One more is closed unanswered while every slot is held, whichever thread it came to, and
  // is served once one of them closes.
  RawConnection over(pool.Port(), "127.0.0.13");
  over.Send(kRequest);
  const auto received = over.ReadUntilClosed(5s);
  EXPECT_TRUE(received.closed);
  EXPECT_TRUE(received.bytes.empty());
  held.pop_back();
  EXPECT_TRUE(test::WaitUntil([&] { return Served(pool.Port(), "127.0.0.13") != nullptr; }));
}

TEST(HttpServerLimits, IdleConnectionsOnEveryThreadLeaveOthersServed) {
  Recorder recorder;
  ServingPool pool(recorder, Pool());
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 300; ++i) {
    // Some send nothing, others stop halfway through their head.
    idle.push_back(
        std::make_unique<RawConnection>(pool.Port(), "127.0.1." + std::to_string(i % 3)));
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back()->Send("GET /x HTTP/1.1\r\nHost: 127."));
    }
  }
  for (int i = 0; i < 2 * static_cast<int>(kThreads); ++i) {
    EXPECT_TRUE(Served(pool.Port(), "127.0.0.14")) << "request " << i;
  }
}

}  // namespace
}  // namespace hazeboard::service
