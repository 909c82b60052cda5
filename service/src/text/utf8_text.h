#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hazeboard::service {

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF) without
// C0 control characters or DEL: what a city name or request value may hold.
bool IsCleanUtf8Text(std::string_view text);

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0 when the byte there
// does not start one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// A byte that is not part of well-formed UTF-8, as the service writes it in a reply or a log:
// \xHH, so that a file name in another encoding stays visible and can be found.
std::string ByteEscape(unsigned char byte);

// `text` with every such byte escaped.
std::string ValidUtf8(std::string_view text);

}  // namespace hazeboard::service
