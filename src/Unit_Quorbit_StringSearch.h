#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// Form-encodes a query value: unreserved characters stay, a space becomes '+',
// everything else becomes %XX escapes of its UTF-8 bytes. ASCII only, never fails.
std::string EncodeQueryValue(std::u16string_view text);

// "http://" + host + "/microservice/aqi?city=" + the encoded city text.
std::string QueryRequestAddress(std::string_view aqiServiceHost, std::u16string_view cityText);

}  // namespace hazeboard
