#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace hazeboard::service {

// A file being written under a name of its own, put in place over another only once it is
// whole and on disk; removed when it never was. In new_file_<system>.cpp.
class NewFile {
 public:
  // Creates `path`, which must not exist yet. Throws std::system_error.
  explicit NewFile(std::filesystem::path path);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  const std::filesystem::path& Path() const { return path_; }
  // Throws std::system_error (a full disk, a file size limit).
  void Write(std::string_view bytes);
  // Starts writing what was written so far to disk without waiting for it, so that the
  // flush in Finish has less left to wait for. Where the system has no such call, nothing.
  void StartFlush();
  // Gives the file `modified` as its time (where given), flushes it to disk and closes it.
  void Finish(std::optional<std::chrono::sys_seconds> modified);
  // After Finish: renames the file over `target` in one step, so that a reader sees either the
  // old file or the new one. The rename is durable once SyncDirectory of its directory returns.
  void Replace(const std::filesystem::path& target);

 private:
  void Close();

  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_;
#else
  int fd_;
#endif
  bool placed_ = false;
};

// Makes the renames into `directory` so far survive a power cut. Throws std::system_error.
void SyncDirectory(const std::filesystem::path& directory);

}  // namespace hazeboard::service
