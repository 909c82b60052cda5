/*
 * Converts a UTF-8 path to the ANSI code page by way of UTF-16, with each step sized by a first
 * call without a buffer and then filled by a second call.
 */
#include <windows.h>

#include <stdexcept>

#include "feed/curl_path.h"

namespace hazeboard::service {

std::string CurlPathOf(const std::string& path) {
  // An empty path needs no conversion, and where the ANSI code page is UTF-8 the bytes already
  // match.
  if (path.empty() || ::GetACP() == CP_UTF8) return path;
  const auto length = static_cast<int>(path.size());
  const int wideSize =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
  if (wideSize <= 0) throw std::runtime_error("the path is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(), wideSize);
  // No best fit: a look-alike character would name another file.
  BOOL lost = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize,
                                         nullptr, 0, nullptr, &lost);
  // Without best fit, a character the code page lacks sets lost instead of being silently swapped.
  if (size <= 0 || lost) {
    throw std::runtime_error(
        "libcurl opens this file by its name in the ANSI code page, which cannot hold it");
  }
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

}  // namespace hazeboard::service
