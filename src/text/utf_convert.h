#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// A lone surrogate has no UTF-8 form; it becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// At most `limit` units from the front of `text` (at least one, when there are any), never
// ending between the two halves of a pair, so slices convert one by one as the whole would.
std::u16string_view Utf16Slice(std::u16string_view text, std::size_t limit);

// Utf16ToUtf8 into `out`, which must have room for kMaxUtf8PerUtf16 bytes per unit; returns the
// end of what was written.
inline constexpr std::size_t kMaxUtf8PerUtf16 = 3;
char* WriteUtf8(std::u16string_view text, char* out);

// Well-formed UTF-8 as Unicode defines it: no surrogates, no overlong forms, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Invalid bytes become U+FFFD, one per maximal invalid subsequence. The three-byte
// form of a surrogate is read back as that code unit, so text that came from a
// JSON "\udc00" escape keeps it.
std::u16string Utf8ToUtf16(std::string_view bytes);

// Utf8ToUtf16 appended to `out`. No sequence, valid or not, takes in an ASCII byte, so text cut
// just before or after one converts piece by piece as it does whole.
void AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes);

}  // namespace hazeboard
