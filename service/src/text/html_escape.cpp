#include "text/html_escape.h"

#include "text/utf8_text.h"

namespace hazeboard::service {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x80) {
          out.push_back(c);
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length == 0) {
          out += ByteEscape(static_cast<unsigned char>(c));
        } else {
          out.append(text, i, length);
          i += length - 1;
        }
    }
  }
  return out;
}

}  // namespace hazeboard::service
