/*
 * Test fixtures: temporary directories with unique names, whole-file replacement by rename, and an
 * HTTP service bound to a loopback port of the system's choosing and run on its own thread. The
 * members are built in declaration order: the data source, the optional feed, then the service
 * that is given both. The service is bound before its thread starts, so Port is set once the
 * constructor returns.
 */
#include "running_service.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace hazeboard::service::test {
namespace {

// Atomic so that TempDirs made on different threads still get distinct names.
std::atomic<int> tempCounter{0};

// Tells this process's folders from those of the test processes beside it.
const std::string& ProcessTag() {
  // A function-local static is set up once, so every TempDir in the process shares one tag.
  static const std::string tag =
      std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}());
  return tag;
}

ServiceSettings OnThePool(ServiceSettings settings) {
  settings.threads = kServingThreads;
  return settings;
}

}  // namespace

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() /
          ("hazeboard-service-test-" + ProcessTag() + "-" + std::to_string(tempCounter++));
  // Removes any leftover directory of the same name before creating it empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::ReplaceFile(const std::filesystem::path& target, std::string_view text) const {
  const std::filesystem::path fresh = path_ / "incoming.tmp";
  WriteFile(fresh, text);
  // The text is written in full first and only then renamed onto target, so the file is swapped
  // whole rather than rewritten in place.
  std::filesystem::rename(fresh, target);
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  // Binary mode keeps line breaks as given, so \r\n and \n rows reach the parser unchanged.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

RunningService::RunningService(const std::filesystem::path& data, ServiceSettings settings,
                               std::chrono::milliseconds pollInterval,
                               const std::optional<FeedSettings>& feed)
    : data_(data, settings.standard, pollInterval),
      feed_(feed ? std::optional<Feed>(std::in_place, data, *feed) : std::nullopt),
      service_(data_, OnThePool(std::move(settings)), feed_ ? &*feed_ : nullptr) {
  // Port 0 lets the system choose, and the chosen port comes back in the result.
  const auto port = service_.Bind("127.0.0.1", 0);
  if (!port) throw std::runtime_error("cannot bind a loopback port");
  port_ = *port;
  // Run serves on the pool until Stop; the constructor returns while it runs.
  thread_ = std::thread([this] { service_.Run(); });
}

RunningService::~RunningService() {
  // Stop comes before join so that Run returns and the join can finish.
  service_.Stop();
  thread_.join();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // done is tested before the deadline, so it runs at least once even with a zero limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  return true;
}

}  // namespace hazeboard::service::test
