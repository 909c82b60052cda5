#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "readings/file_watch.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

// As on Linux: after an event, further ones are taken in the same wake until the directory has
// been quiet this long, up to the limit.
constexpr DWORD kQuietMs = 20;
constexpr auto kSettleLimit = std::chrono::milliseconds{60};

// Renames into place and removals (names), writes (last write, size), attribute changes.
constexpr DWORD kEvents = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() { Close(); }
  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void Close() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_ = nullptr;
};

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return path;
  const auto parent = path.parent_path();
  return parent.empty() ? "." : parent;
}

// Shares whose changes may come from elsewhere, where the directory's notifications can stay
// silent.
bool IsRemote(const std::filesystem::path& directory) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(directory, error);
  if (error) return false;
  const std::wstring root = absolute.root_path().wstring();
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace

struct FileWatch::Native {
  Native() = default;
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { Unwatch(); }

  Handle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle ready{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle directory;  // none while looking instead
  std::filesystem::path watched;
  OVERLAPPED overlapped{};
  bool reading = false;  // a ReadDirectoryChangesW is pending on `overlapped`
  alignas(DWORD) std::array<std::byte, 16 * 1024> buffer{};

  // Asks for the next batch of events; false (and no watch) when the directory is gone.
  bool Listen() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = ready.Get();
    ::ResetEvent(ready.Get());
    reading =
        ::ReadDirectoryChangesW(directory.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                FALSE, kEvents, nullptr, &overlapped, nullptr) != 0;
    if (!reading) directory = Handle();
    return reading;
  }

  // Ends the pending read, which must be over before its buffer goes.
  void Unwatch() {
    if (reading) {
      ::CancelIoEx(directory.Get(), &overlapped);
      DWORD ignored = 0;
      ::GetOverlappedResult(directory.Get(), &overlapped, &ignored, TRUE);
      reading = false;
    }
    directory = Handle();
  }

  // Takes the finished read's events into `changes` and asks for more.
  void TakeEvents(Changes& changes) {
    DWORD length = 0;
    const bool done = ::GetOverlappedResult(directory.Get(), &overlapped, &length, FALSE) != 0;
    reading = false;
    if (!done || length == 0) {
      // The directory went (or more happened than the buffer holds): look at everything, and
      // watch again from scratch if it is gone.
      changes.all = true;
      if (!done || !Listen()) Unwatch();
      return;
    }
    for (DWORD at = 0;;) {
      const auto* event = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer.data() + at);
      const std::wstring name(event->FileName, event->FileNameLength / sizeof(wchar_t));
      // The same conversion as the reader's own listing of the directory, so the names match.
      changes.names.emplace(Utf8Of(std::filesystem::path(name)));
      if (event->NextEntryOffset == 0) break;
      at += event->NextEntryOffset;
    }
    if (!Listen()) changes.all = true;
  }
};

void FileWatch::NativeDelete::operator()(Native* native) const {
  const std::unique_ptr<Native> owned(native);
}

FileWatch::FileWatch(std::filesystem::path path, std::chrono::milliseconds interval)
    : path_(std::move(path)), interval_(interval), native_(std::make_unique<Native>().release()) {
  if (!native_->stop || !native_->ready) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateEvent");
  }
  TryWatch();
}

// Watches the directory the path names now: a missing directory's parent until it appears.
// True when it has just placed a watch.
bool FileWatch::TryWatch() {
  Native& native = *native_;
  const auto directory = DirectoryOf(path_);
  if (native.directory && directory == native.watched) return false;
  native.Unwatch();
  native.watched = directory;
  if (IsRemote(directory)) return false;
  // Read, write and delete stay open to others: the watch must not keep a feed job from
  // replacing files, nor the directory from being removed.
  native.directory = Handle(
      ::CreateFileW(directory.c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  return native.directory && native.Listen();
}

void FileWatch::Stop() { ::SetEvent(native_->stop.Get()); }

void FileWatch::Settle(Changes& changes) {
  Native& native = *native_;
  const auto end = std::chrono::steady_clock::now() + kSettleLimit;
  do {
    native.TakeEvents(changes);
  } while (native.reading && std::chrono::steady_clock::now() < end &&
           ::WaitForSingleObject(native.ready.Get(), kQuietMs) == WAIT_OBJECT_0);
}

std::optional<FileWatch::Changes> FileWatch::Wait(bool soon) {
  Native& native = *native_;
  // What changed between the last look and the new watch was heard by neither.
  if (TryWatch()) return Changes{.all = true, .names = {}};
  const bool watching = native.reading;
  const std::array<HANDLE, 2> handles{native.stop.Get(), native.ready.Get()};
  const DWORD timeout = watching && !soon ? INFINITE : static_cast<DWORD>(interval_.count());
  const DWORD ready = ::WaitForMultipleObjects(watching ? 2 : 1, handles.data(), FALSE, timeout);
  if (ready == WAIT_FAILED) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "WaitForMultipleObjects");
  }
  if (ready == WAIT_OBJECT_0) return std::nullopt;
  Changes changes;
  if (ready == WAIT_TIMEOUT) {
    changes.all = true;  // time for a look
  } else {
    Settle(changes);
  }
  return changes;
}

}  // namespace hazeboard::service
