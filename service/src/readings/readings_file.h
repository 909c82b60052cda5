#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "readings/stored_file.h"
#include "readings/whole_file.h"

namespace hazeboard::service {

// A readings file as the service holds it, or nullopt with `failure` set and `kind` to what
// its header names: read whole, parsed by its header, and refused when it holds no row (a
// station list holds no hours at all). Rows dated after `notAfter` are skipped.
std::optional<StoredFile> ReadReadingsFile(const std::filesystem::path& path,
                                           std::chrono::sys_seconds notAfter, ReadFailure& failure,
                                           std::optional<FileKind>& kind);

}  // namespace hazeboard::service
