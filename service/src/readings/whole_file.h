#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hazeboard::service {

// Far above a day of hourly rows.
inline constexpr std::uintmax_t kMaxReadingsFileSize = 64u << 20;

// Why a file could not be read, and whether trying again may help (a passing failure: no
// descriptor free, an I/O error, a mode that a chmod mends).
struct ReadFailure {
  std::string error;
  bool retry = false;
};

// The file's bytes, or nullopt with `failure` set. Only a regular file is read, and the open
// does not block, so a FIFO or a device named *.csv can hold neither the reader nor a stop.
// In whole_file_<system>.cpp.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, ReadFailure& failure);

}  // namespace hazeboard::service
