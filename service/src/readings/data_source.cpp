#include "readings/data_source.h"

#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "readings/file_format.h"

namespace hazeboard::service {
namespace {

constexpr std::uintmax_t kMaxFileSize = 64u << 20;  // far above a day of hourly rows
constexpr std::string_view kSingleFile;             // the key of the one file in Stamps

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

// The file's contents, or nullopt with `error` set.
std::optional<StoredFile> ReadReadings(const std::filesystem::path& path, std::string& error) {
  const auto text = ReadWholeFile(path, error);
  if (!text) return std::nullopt;
  StoredParse parse = StoreReadingsFile(*text);
  if (!parse.file) {
    error = std::move(parse.error);
    return std::nullopt;
  }
  if (parse.file->cities.empty()) {
    error = "no row could be read";
    return std::nullopt;
  }
  return std::move(parse.file);
}

bool IsReadingsName(const std::string& name) {
  return name.size() > 4 && name.ends_with(".csv") && !name.starts_with('.');
}

}  // namespace

DataSource::DataSource(std::filesystem::path path, Standard standard,
                       std::chrono::milliseconds pollInterval, std::chrono::days keep)
    : path_(std::move(path)),
      store_(BreakpointsOf(standard), keep),
      current_(store_.Current()),
      watch_(path_, pollInterval) {
  Load(StampsNow());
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

DataSource::Stamps DataSource::StampsNow() const {
  const Stamp self = StampOf(path_);
  if (!self.directory) return {{std::string(kSingleFile), self}};
  Stamps stamps;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    std::string name = entry.path().filename().string();
    if (!IsReadingsName(name)) continue;
    const Stamp stamp = StampOf(entry.path());
    if (stamp.exists && !stamp.directory) stamps.emplace(std::move(name), stamp);
  }
  return stamps;
}

DataSource::Stamps DataSource::StampsOf(const std::set<std::string>& names) const {
  if (loadedStamps_.contains(std::string(kSingleFile))) return StampsNow();
  Stamps stamps = loadedStamps_;
  for (const std::string& name : names) {
    if (!IsReadingsName(name)) continue;
    const Stamp stamp = StampOf(path_ / name);
    if (stamp.exists && !stamp.directory) {
      stamps[name] = stamp;
    } else {
      stamps.erase(name);
    }
  }
  return stamps;
}

void DataSource::Load(const Stamps& stamps) {
  // The stamps were taken before reading: a change during the read shows up next time.
  loadedStamps_ = stamps;
  std::vector<ReadingsStore::Change> changes;
  for (auto it = files_.begin(); it != files_.end();) {
    if (stamps.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.stored) changes.emplace_back(it->first, std::nullopt);
    it = files_.erase(it);
  }
  for (const auto& [name, stamp] : stamps) {
    LoadedFile& loaded = files_[name];
    if (loaded.stamp == stamp && (loaded.stored || !loaded.error.empty())) continue;
    loaded.stamp = stamp;
    loaded.error.clear();
    const auto path = name == kSingleFile ? path_ : path_ / name;
    if (auto file = ReadReadings(path, loaded.error)) {
      changes.emplace_back(name, std::move(file));
      loaded.stored = true;
    }
  }

  std::string error;
  for (const auto& [name, loaded] : files_) {
    if (loaded.error.empty()) continue;
    if (!error.empty()) error += "; ";
    error += name == kSingleFile ? loaded.error : name + ": " + loaded.error;
  }
  if (files_.empty()) error = "no *.csv file in the directory";

  std::shared_ptr<const DataSet> data;
  if (!changes.empty()) {
    data = store_.Apply(std::move(changes), std::chrono::system_clock::now());
    if (store_.FileCount() == 0) data = nullptr;  // the last good data stays
    if (store_.CutoffMovedBack()) {
      // The newest file went or was mended: the older hours it pushed out come back only
      // from their files.
      data.reset();
      for (auto& [name, loaded] : files_) loaded.stamp = {};
      Load(stamps);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(error);
    if (data) current_.swap(data);
  }
  if (data) {
    // The data set before (once no request holds it) and the files' texts are freed; the
    // heap would otherwise keep their pages, and grow with every change.
    data.reset();
    ReturnFreedMemory();
  }
}

void DataSource::Watch(std::stop_token stop) {
  const std::stop_callback wake(stop, [this] { watch_.Stop(); });
  while (const auto changes = watch_.Wait()) {
    Stamps stamps = changes->all ? StampsNow() : StampsOf(changes->names);
    if (stamps != loadedStamps_) Load(stamps);
  }
}

}  // namespace hazeboard::service
