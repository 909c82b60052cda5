#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hazeboard {

// A Content-Type value (RFC 9110 media-type). Type, subtype and parameter names are lowercase;
// parameter values are kept as sent, with quoted-strings unquoted.
struct MediaType {
  std::string type;
  std::string subtype;
  std::vector<std::pair<std::string, std::string>> parameters;

  // The value of the first parameter with this lowercase name.
  std::optional<std::string_view> Parameter(std::string_view name) const;

  bool operator==(const MediaType&) const = default;
};

// Nullopt when the value is not a media type. Whitespace around tokens, empty parameters and
// one pair of double quotes around the whole value are tolerated.
std::optional<MediaType> ParseMediaType(std::string_view value);

}  // namespace hazeboard
