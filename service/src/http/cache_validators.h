#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hazeboard::service {

// A strong entity tag for these reply bytes, quoted: the same bytes give the same tag in every
// instance and every build, so a cache in front of several instances can revalidate with any.
std::string StrongEtag(std::string_view body);

// The IMF-fixdate of `time`, e.g. "Tue, 15 Dec 2026 06:00:00 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time);

// The time an IMF-fixdate names, or nullopt for anything else (such a condition is ignored).
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);

// Whether an If-None-Match value ("*" or a list of entity tags) names `etag`, compared weakly
// as a GET condition must be.
bool EtagListMatches(std::string_view list, std::string_view etag);

}  // namespace hazeboard::service
