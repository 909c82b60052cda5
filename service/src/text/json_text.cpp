#include "text/json_text.h"

#include <array>

#include "text/utf8_text.h"

namespace hazeboard::service {

std::string JsonString(std::string_view text) {
  constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                      '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else if (byte < 0x80) {
      out.push_back(c);
    } else if (const std::size_t length = Utf8SequenceLength(text, i); length == 0) {
      // A JSON text must be UTF-8: the byte is written out, its backslash escaped.
      out += '\\' + ByteEscape(byte);
    } else {
      out.append(text, i, length);
      i += length - 1;
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace hazeboard::service
