/*
 * Checks and repairs UTF-8 one sequence at a time. Utf8SequenceLength tests the sequence at one
 * offset against the well-formed byte ranges. IsCleanUtf8Text and ValidUtf8 both walk a string by
 * stepping over each length it reports. The first rejects the whole text at the first bad byte.
 * The second keeps well-formed sequences and writes each other byte as an escape, one byte at a
 * time, so the walk picks up again at the next byte.
 */
#include "text/utf8_text.h"

#include <cstddef>

namespace hazeboard::service {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, which also keeps the reads
  // below inside the view.
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(at(i + k))) return 0;
  }
  return length;
}

bool IsCleanUtf8Text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only lead bytes reach this check, since bytes inside a multibyte sequence are 0x80 or above
    // and could never match it anyway.
    if (c < 0x20 || c == 0x7F) return false;
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string ByteEscape(unsigned char byte) {
  constexpr std::string_view kHex = "0123456789abcdef";
  // High nibble first, lowercase: byte 0xC3 becomes the four characters \xc3.
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += ByteEscape(static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace hazeboard::service
