#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hazeboard::service {

// Decodes one form-encoded component: '+' is a space, "%XX" a byte, other bytes stand for
// themselves. nullopt for a broken escape or a result that is not clean UTF-8 text.
std::optional<std::string> DecodeFormComponent(std::string_view raw);

// Percent-encodes every byte but letters, digits and "-._~", for a value in a link's query.
std::string EncodeFormComponent(std::string_view text);

struct FormValue {
  enum class Status { Missing, Malformed, Found };
  Status status = Status::Missing;
  std::string value;  // decoded; set when Found
};

// The first `name=value` pair of a query string (the text after '?', pairs split at '&').
FormValue FindFormValue(std::string_view query, std::string_view name);

}  // namespace hazeboard::service
