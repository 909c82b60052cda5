#include "text/utf8_path.h"

namespace hazeboard::service {

// A name's bytes are the path's: UTF-8 or not, they go through as they are.
std::filesystem::path PathOfUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace hazeboard::service
