// EncodeQueryValue on arbitrary UTF-16 text (little-endian pairs of input bytes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Unit_Quorbit_StringSearch.h"
#include "fuzz_support.h"

namespace hazeboard::fuzz {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Form decoding written apart from the encoder: '+' is a space, %XX a byte. Nullopt when a
// '%' is not followed by two uppercase hex digits.
std::optional<std::string> FormDecode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes.push_back(' ');
    } else if (text[i] == '%') {
      if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2])) {
        return std::nullopt;
      }
      bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

// UTF-8 of text holding no lone surrogate; nullopt when it holds one. Written apart from the
// program's own conversion on purpose, so a fault there cannot hide from the check.
std::optional<std::string> Utf8OfWellFormed(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace
}  // namespace hazeboard::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::u16string text = fuzz::CodeUnits(fuzz::Bytes(data, size));
  const std::string encoded = EncodeQueryValue(text);

  // Printable ASCII without a raw space, so the address stays one token.
  for (const char c : encoded) Require(c > ' ' && c < 0x7F);
  const std::optional<std::string> decoded = fuzz::FormDecode(encoded);
  Require(decoded.has_value());
  if (const std::optional<std::string> utf8 = fuzz::Utf8OfWellFormed(text)) {
    Require(*decoded == *utf8);
  }
  return 0;
}
