#pragma once

#include <string>
#include <string_view>

namespace hazeboard::service {

// Text safe inside HTML elements and quoted attribute values: & < > " ' become references,
// and a byte that is not part of well-formed UTF-8 the text \xHH (see ByteEscape).
std::string EscapeHtml(std::string_view text);

}  // namespace hazeboard::service
