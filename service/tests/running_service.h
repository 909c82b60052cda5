#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "feed/feed.h"
#include "http/http_service.h"
#include "readings/data_source.h"

namespace hazeboard::service::test {

// A fresh directory under the system's temporary one, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  // Writes `text` to a new file `name` beside the others, then renames it onto `target`, as a
  // feed job would.
  void ReplaceFile(const std::filesystem::path& target, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view text);

// Threads every test's service serves on: a pool, as the service's own, so that every suite
// also runs its requests on several threads.
inline constexpr unsigned kServingThreads = 4;

// The service on 127.0.0.1 at a port of its own choosing, serving on kServingThreads threads
// until destroyed; with `feed`, feeding its data directory too.
class RunningService {
 public:
  RunningService(const std::filesystem::path& data, ServiceSettings settings = {},
                 std::chrono::milliseconds pollInterval = std::chrono::milliseconds{50},
                 const std::optional<FeedSettings>& feed = std::nullopt);
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;
  ~RunningService();

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  const DataSource& Data() const { return data_; }
  // With a feed only.
  FeedStatus FeedNow() const { return feed_->Status(); }

 private:
  DataSource data_;
  std::optional<Feed> feed_;
  HttpService service_;
  int port_ = 0;
  std::thread thread_;
};

// Polls `done` every 20 ms for at most `limit`; true once it held.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds{10});

}  // namespace hazeboard::service::test
