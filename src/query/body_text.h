#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// The reply body as text: bytes plus the raw Content-Type header value ("" when the reply had
// none).
std::u16string DecodeBody(std::string_view body, std::string_view contentType);

}  // namespace hazeboard
