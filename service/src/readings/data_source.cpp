#include "readings/data_source.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "readings/readings_csv.h"

namespace hazeboard::service {
namespace {

constexpr std::uintmax_t kMaxFileSize = 64u << 20;  // far above a day of hourly rows

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileSize) {
      error = "the file is larger than 64 MiB";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    error = "cannot read the file";
    return std::nullopt;
  }
  return text;
}

}  // namespace

DataSource::DataSource(std::filesystem::path path, Standard standard,
                       std::chrono::milliseconds pollInterval)
    : path_(std::move(path)),
      standard_(standard),
      pollInterval_(pollInterval),
      current_(std::make_shared<const DataSet>()) {
  Load();
  watcher_ = std::jthread([this](std::stop_token stop) { Watch(std::move(stop)); });
}

// The watcher goes first (declared last); its stop request ends the wait at once.
DataSource::~DataSource() = default;

std::shared_ptr<const DataSet> DataSource::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::string DataSource::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

DataSource::Stamp DataSource::StampNow() const {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) return {};
  return {true,
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

void DataSource::Load() {
  // Taken before reading: a change during the read shows up as a new stamp next time.
  loadedStamp_ = StampNow();
  std::string error;
  std::shared_ptr<const DataSet> data;
  if (const auto text = ReadWholeFile(path_, error)) {
    ReadingsParse parse = ParseReadings(*text);
    if (!parse.file) {
      error = parse.error;
    } else if (parse.file->rows.empty()) {
      error = "no row could be read";
    } else {
      auto built = std::make_shared<DataSet>(std::move(*parse.file), BreakpointsOf(standard_));
      built->loadedAt = std::chrono::system_clock::now();
      data = std::move(built);
    }
  }
  std::lock_guard lock(mutex_);
  lastError_ = error;
  if (data) current_ = std::move(data);
}

void DataSource::Watch(std::stop_token stop) {
  std::unique_lock lock(wakeMutex_);
  while (!stop.stop_requested()) {
    wake_.wait_for(lock, stop, pollInterval_, [] { return false; });
    if (!stop.stop_requested() && StampNow() != loadedStamp_) Load();
  }
}

}  // namespace hazeboard::service
