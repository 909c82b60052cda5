#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hazeboard::service {

// A strong entity tag for these reply bytes, quoted: the same bytes give the same tag in every
// instance and every build, so a cache in front of several instances can revalidate with any.
std::string StrongEtag(std::string_view body);

// The IMF-fixdate of `time`, e.g. "Tue, 15 Dec 2026 06:00:00 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time);

// The time an IMF-fixdate names, or nullopt for anything else (such a condition is ignored).
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);

// Whether an If-None-Match or If-Match value ("*" or a list of entity tags) names `etag`:
// compared weakly as If-None-Match is, or strongly as If-Match is (RFC 9110, 8.8.3.2).
enum class TagComparison { Weak, Strong };
bool EtagListMatches(std::string_view list, std::string_view etag,
                     TagComparison comparison = TagComparison::Weak);

// What a request's conditions make of a reply that would otherwise be a 200.
enum class ConditionVerdict { Send, NotModified, PreconditionFailed };

// The condition fields of a request, each with the values sent, in order.
struct RequestConditions {
  std::vector<std::string_view> ifMatch;
  std::vector<std::string_view> ifNoneMatch;
  std::vector<std::string_view> ifModifiedSince;
  std::vector<std::string_view> ifUnmodifiedSince;
};

// What a reply is validated by: its entity tag (nullopt: none) and when its data was loaded
// (the epoch: no Last-Modified), with whether an earlier load shared that second.
struct ReplyValidators {
  std::optional<std::string_view> etag;
  std::chrono::system_clock::time_point loadedAt{};
  bool secondShared = false;
};

// The conditions evaluated in the order of RFC 9110, 13.2.2, for GET and HEAD: If-Match, else
// If-Unmodified-Since (412 when false); then If-None-Match, else If-Modified-Since (304 when
// false). A date names the second that Last-Modified gives: a second shared by two loads
// counts as older than the data, and a date ahead of `now` is no date the service gave.
ConditionVerdict EvaluateConditions(const RequestConditions& conditions,
                                    const ReplyValidators& validators,
                                    std::chrono::system_clock::time_point now);

}  // namespace hazeboard::service
