#pragma once

#include <cstddef>
#include <string_view>

namespace hazeboard::fuzz {

// The data lines of a readings file counted apart from the service's reader: lines split at
// LF, a CR before it dropped, a leading byte-order mark ignored, blank and '#' lines passed
// over, and the first remaining line (the header) not counted. -1 when there is no header.
inline long DataLinesAfterHeader(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  long count = -1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace hazeboard::fuzz
