#include "text/utf_convert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hazeboard {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool AreAscii8(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return (word & 0x8080808080808080) == 0;
}

// What a byte says as the first of a UTF-8 sequence: its length (0 when it cannot start one)
// and the range its second byte must fall in, which rules out overlong forms and code points
// past U+10FFFF. The three-byte forms of surrogates stay inside the range.
struct LeadByte {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

LeadByte ReadLeadByte(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

char16_t* WriteUtf16(char16_t* out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    *out++ = static_cast<char16_t>(codePoint);
  } else {
    codePoint -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
  return out;
}

}  // namespace

std::u16string_view Utf16Slice(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t length = limit > 0 ? limit : 1;
  if (IsHighSurrogate(text[length - 1]) && IsLowSurrogate(text[length])) ++length;
  return text.substr(0, length);
}

char* WriteUtf8(std::u16string_view text, char* out) {
  const auto put = [&out](unsigned value) { *out++ = static_cast<char>(value); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      put(c);
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    if (c < 0x800) {
      put(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
    }
    put(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // In slices, so the worst-case room stays small however long the text is.
  constexpr std::size_t kSlice = std::size_t{1} << 16;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::u16string_view slice = Utf16Slice(text, kSlice);
    const std::size_t used = out.size();
    out.resize(used + slice.size() * kMaxUtf8PerUtf16);
    out.resize(static_cast<std::size_t>(WriteUtf8(slice, out.data() + used) - out.data()));
    text.remove_prefix(slice.size());
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = next + bytes.size();
  while (next != end) {
    // Runs of ASCII, the bulk of most replies, go eight bytes at a time.
    while (end - next >= 8 && AreAscii8(next)) next += 8;
    if (next == end) break;
    const unsigned char lead = *next++;
    if (lead < 0x80) continue;
    LeadByte sequence = ReadLeadByte(lead);
    if (sequence.length == 0) return false;
    if (lead == 0xED) sequence.high = 0x9F;  // surrogates are not well-formed
    if (static_cast<std::size_t>(end - next) < sequence.length - 1) return false;
    if (*next < sequence.low || *next > sequence.high) return false;
    for (std::size_t k = 1; k < sequence.length - 1; ++k) {
      if (!IsContinuation(next[k])) return false;
    }
    next += sequence.length - 1;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  AppendUtf8AsUtf16(out, bytes);
  return out;
}

void AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes) {
  // Every byte gives at most one unit: a pair of units takes a sequence of four.
  const std::size_t used = out.size();
  out.resize(used + bytes.size());
  char16_t* next = out.data() + used;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) {
      *next++ = lead;
      ++i;
      continue;
    }
    const LeadByte sequence = ReadLeadByte(lead);
    const std::size_t length = sequence.length;
    if (length == 0) {
      *next++ = static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    char32_t c = lead & (0x7F >> length);  // the lead's payload bits
    std::size_t k = 1;
    for (; k < length && i + k < n; ++k) {
      const unsigned char b = byteAt(i + k);
      const bool inRange = k == 1 ? (b >= sequence.low && b <= sequence.high) : IsContinuation(b);
      if (!inRange) break;
      c = (c << 6) | (b & 0x3F);
    }
    if (k < length) {
      *next++ = static_cast<char16_t>(kReplacement);
      i += k;
      continue;
    }
    next = WriteUtf16(next, c);
    i += length;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

}  // namespace hazeboard
