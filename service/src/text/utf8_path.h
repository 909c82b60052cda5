#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hazeboard::service {

// Inside the service a path or a file name is a UTF-8 string on every system; these two are
// its only ways to and from std::filesystem::path, whose narrow conversions use the ANSI code
// page on Windows. On Linux both keep the bytes as they are, UTF-8 or not. On Windows
// PathOfUtf8 throws filesystem_error for a string that is not UTF-8, and Utf8Of writes an
// unpaired surrogate as U+FFFD.
std::filesystem::path PathOfUtf8(std::string_view text);
std::string Utf8Of(const std::filesystem::path& path);

}  // namespace hazeboard::service
