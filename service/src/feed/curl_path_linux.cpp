/*
 * Linux libcurl opens the UTF-8 path, so it passes through unchanged.
 */
#include "feed/curl_path.h"

namespace hazeboard::service {

std::string CurlPathOf(const std::string& path) { return path; }

}  // namespace hazeboard::service
