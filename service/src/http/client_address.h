#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hazeboard::service {

// The canonical text of an IPv4 or IPv6 address literal (an IPv4-mapped IPv6 address becomes
// plain IPv4), or nullopt when `text` is neither.
std::optional<std::string> CanonicalAddress(std::string_view text);

// The client's address as the service sees it: the peer's, unless the peer is the trusted
// proxy (given in canonical form); then the last address in the X-Forwarded-For values, the
// one that proxy appended.
std::string ClientAddress(std::string_view peer, std::span<const std::string> forwardedFor,
                          const std::optional<std::string>& trustedProxy);

}  // namespace hazeboard::service
