#pragma once

#include <string>
#include <string_view>

namespace hazeboard::service {

// Text safe inside HTML elements and quoted attribute values: & < > " ' become references.
std::string EscapeHtml(std::string_view text);

}  // namespace hazeboard::service
