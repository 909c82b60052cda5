#include "readings/data_source.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "readings/file_bounds.h"
#include "readings/parallel_tasks.h"
#include "readings/readings_file.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

constexpr std::string_view kSingleFile;  // the key of the one file in Stamps
// The bytes of the files read at once. A read holds its file's text and up to about ten times
// that in day blocks: many of the network's daily files fit, and a big file is read alone.
constexpr std::size_t kReadBudget = 16u << 20;

// Why a symbolic link that leads to no file cannot be read: its target named, since the fix
// lies there, or the loop it leads round.
ReadFailure DanglingLink(const std::filesystem::path& path) {
  std::error_code error;
  [[maybe_unused]] const auto status = std::filesystem::status(path, error);
  if (error == std::errc::too_many_symbolic_link_levels) {
    return {"a symbolic link that leads round in a loop", true};
  }
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return {"a symbolic link to a missing file", true};
  return {"a symbolic link to " + Utf8Of(target) + ", which does not exist", true};
}

}  // namespace

DataSource::DataSource(std::filesystem::path path, Standard standard,
                       std::chrono::milliseconds pollInterval, std::chrono::days keep)
    : path_(std::move(path)),
      store_(BreakpointsOf(standard), keep),
      current_(store_.Current()),
      watch_(path_, pollInterval) {
  LoadNow(StampsNow());
  watcher_ = std::thread([this] { Watch(); });
}

// The watch's own stop ends the wait at once. Not a jthread's stop callback: destroying one
// waits on libstdc++ 12's atomic wait, which can miss its wake-up where there is no futex
// (mingw-w64), and the join then never returned.
DataSource::~DataSource() {
  watch_.Stop();
  watcher_.join();
}

std::shared_ptr<const DataSet> DataSource::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

DataSource::LoadStats DataSource::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::string DataSource::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

DataSource::Stamp DataSource::EntryStamp(const std::filesystem::path& path) {
  Stamp stamp = StampOf(path);
  std::error_code error;
  stamp.dangling =
      !stamp.exists && std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
  return stamp;
}

std::optional<DataSource::Stamps> DataSource::StampsNow() const {
  const Stamp self = EntryStamp(path_);
  if (!self.directory) return Stamps{{std::string(kSingleFile), self}};
  // A listing cut short (no descriptor free, an I/O error) is no listing: taken for an empty
  // directory it would forget every file until each changed again.
  Stamps stamps;
  std::error_code error;
  std::filesystem::directory_iterator entry(path_, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::string name = Utf8Of(entry->path().filename());
    if (!IsReadingsName(name)) continue;
    const Stamp stamp = EntryStamp(entry->path());
    if (stamp.Listed()) stamps.emplace(std::move(name), stamp);
  }
  if (error) return std::nullopt;
  return stamps;
}

std::optional<DataSource::Stamps> DataSource::StampsOf(const std::set<std::string>& names) const {
  if (listingFailed_ || loadedStamps_.contains(std::string(kSingleFile))) return StampsNow();
  Stamps stamps = loadedStamps_;
  for (const std::string& name : names) {
    if (!IsReadingsName(name)) continue;
    const Stamp stamp = EntryStamp(path_ / PathOfUtf8(name));
    if (stamp.Listed()) {
      stamps[name] = stamp;
    } else {
      stamps.erase(name);
    }
  }
  return stamps;
}

void DataSource::LoadNow(const std::optional<Stamps>& stamps) {
  listingFailed_ = !stamps;
  if (stamps) {
    Load(*stamps);
    return;
  }
  // The files stay as they were loaded; the next look lists the directory again.
  std::lock_guard lock(mutex_);
  lastError_ = "cannot list the directory";
}

void DataSource::Load(const Stamps& stamps) {
  const auto started = std::chrono::steady_clock::now();
  // The stamps were taken before reading: a change during the read shows up next time.
  loadedStamps_ = stamps;
  std::vector<NetworkStore::Change> changes;
  for (auto it = files_.begin(); it != files_.end();) {
    if (stamps.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.stored) changes.emplace_back(it->first, std::nullopt);
    it = files_.erase(it);
  }
  const auto now = std::chrono::system_clock::now();
  std::vector<std::pair<const std::string*, LoadedFile*>> toRead;  // in name order
  for (const auto& [name, stamp] : stamps) {
    LoadedFile& loaded = files_[name];
    if (loaded.stamp == stamp && !loaded.retry && (loaded.stored || !loaded.error.empty())) {
      continue;
    }
    loaded.stamp = stamp;
    toRead.emplace_back(&name, &loaded);
  }
  // Each file is read into blocks of its own on any core; the store merges them in name order,
  // so the result is the one a single thread gives.
  const auto latestAccepted = LatestAcceptedHour(now);
  std::vector<std::optional<StoredFile>> read(toRead.size());
  std::vector<ReadFailure> failures(toRead.size());
  std::vector<std::optional<FileKind>> refusedKinds(toRead.size());
  std::vector<std::size_t> sizes;
  for (const auto& [name, loaded] : toRead) {
    sizes.push_back(static_cast<std::size_t>(std::max<std::int64_t>(loaded->stamp.size, 0)));
  }
  RunWithinBudget(sizes, kReadBudget, [&](std::size_t i) {
    const std::string& name = *toRead[i].first;
    const std::filesystem::path path = name == kSingleFile ? path_ : path_ / PathOfUtf8(name);
    if (toRead[i].second->stamp.dangling) {
      failures[i] = DanglingLink(path);
      return;
    }
    const Stamp& before = toRead[i].second->stamp;
    read[i] = ReadReadingsFile(path, latestAccepted, failures[i], refusedKinds[i],
                               [&] { return !(EntryStamp(path) == before); });
  });
  for (std::size_t i = 0; i < toRead.size(); ++i) {
    LoadedFile& loaded = *toRead[i].second;
    loaded.error = std::move(failures[i].error);
    loaded.retry = failures[i].retry;
    loaded.refusedKind = refusedKinds[i];
    if (!read[i]) continue;
    changes.emplace_back(*toRead[i].first, std::move(read[i]));
    loaded.stored = true;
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
    data = store_.Apply(std::move(changes), now);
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
  std::map<std::optional<FileKind>, std::size_t> refused;
  for (const auto& [name, loaded] : files_) {
    if (!loaded.error.empty()) ++refused[loaded.refusedKind];
  }
  {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(error);
    if (data) current_.swap(data);
    stats_.refused = std::move(refused);
    stats_.lastLoad = std::chrono::steady_clock::now() - started;
    ++stats_.loads;
  }
  if (data) {
    // The data set before (once no request holds it) and the files' texts are freed; the
    // heap would otherwise keep their pages, and grow with every change.
    data.reset();
    ReturnFreedMemory();
  }
}

bool DataSource::AnyRetry() const {
  return listingFailed_ || std::any_of(files_.begin(), files_.end(),
                                       [](const auto& file) { return file.second.retry; });
}

void DataSource::Watch() {
  // A file that could not be opened or read is tried again at each look, even when nothing
  // is heard of it.
  while (const auto changes = watch_.Wait(AnyRetry())) {
    const auto stamps = changes->all ? StampsNow() : StampsOf(changes->names);
    if (!stamps || *stamps != loadedStamps_ || AnyRetry()) LoadNow(stamps);
  }
}

}  // namespace hazeboard::service
