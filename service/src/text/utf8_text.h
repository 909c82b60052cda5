#pragma once

#include <string_view>

namespace hazeboard::service {

// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF) without
// C0 control characters or DEL: what a city name or request value may hold.
bool IsCleanUtf8Text(std::string_view text);

}  // namespace hazeboard::service
