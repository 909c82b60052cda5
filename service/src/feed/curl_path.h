#pragma once

#include <string>

namespace hazeboard::service {

// A path (UTF-8) as libcurl takes it for a file it opens itself, such as CURLOPT_CAINFO's:
// the libcurl built for Windows opens files through the ANSI functions, so there the path
// goes over in the ANSI code page; on Linux as it is. Throws std::runtime_error when the code
// page cannot hold it.
std::string CurlPathOf(const std::string& path);

}  // namespace hazeboard::service
