#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// Appends the UTF-8 form of one code point (surrogates included, three bytes each).
void AppendUtf8(std::string& out, char32_t codePoint);

// A lone surrogate has no UTF-8 form; it becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Invalid bytes become U+FFFD, one per maximal invalid subsequence. The three-byte
// form of a surrogate is read back as that code unit, so text that came from a
// JSON "\udc00" escape keeps it.
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace hazeboard
