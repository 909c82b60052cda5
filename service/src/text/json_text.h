#pragma once

#include <string>
#include <string_view>

namespace hazeboard::service {

// `text` as a JSON string literal, quotes included; controls become \u escapes, and a byte
// that is not part of well-formed UTF-8 the text \xHH (see ByteEscape).
std::string JsonString(std::string_view text);

}  // namespace hazeboard::service
