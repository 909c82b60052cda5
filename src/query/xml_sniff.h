#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hazeboard {

// The charset an XML entity names for itself (XML 1.0 appendix F): its byte-order mark, else the
// encoding declared by an XML declaration at its very start. Nullopt when it names none.
std::optional<std::string> SniffXmlCharset(std::string_view body);

}  // namespace hazeboard
