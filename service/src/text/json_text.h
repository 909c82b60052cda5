#pragma once

#include <string>
#include <string_view>

namespace hazeboard::service {

// `text` (UTF-8) as a JSON string literal, quotes included; controls become \u escapes.
std::string JsonString(std::string_view text);

}  // namespace hazeboard::service
