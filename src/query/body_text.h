#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// The reply body as text: bytes plus the raw Content-Type header value ("" when the reply had
// none).
std::u16string DecodeBody(std::string_view body, std::string_view contentType);

// Utf16ToUtf8(DecodeBody(body, contentType)), without the UTF-16 copy where it can: a body that
// is well-formed UTF-8 under a UTF-8 label comes back as it is.
std::string DecodeBodyToUtf8(std::string body, std::string_view contentType);

}  // namespace hazeboard
