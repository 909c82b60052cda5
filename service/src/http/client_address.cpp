#include "http/client_address.h"

#include <array>
#include <cstring>

#include "http/sockets.h"

namespace hazeboard::service {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> CanonicalAddress(std::string_view text) {
  const std::string literal(text);  // inet_pton wants a terminated string
  std::array<char, INET6_ADDRSTRLEN> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, literal.c_str(), &v4) == 1) {
    return inet_ntop(AF_INET, &v4, out.data(), out.size());
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, literal.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    return inet_ntop(AF_INET, &v4, out.data(), out.size());
  }
  return inet_ntop(AF_INET6, &v6, out.data(), out.size());
}

std::string ClientAddress(std::string_view peer, std::span<const std::string> forwardedFor,
                          const std::optional<std::string>& trustedProxy) {
  const std::string seen = CanonicalAddress(peer).value_or(std::string(peer));
  if (!trustedProxy || seen != *trustedProxy || forwardedFor.empty()) return seen;
  std::string_view last = forwardedFor.back();
  if (const auto comma = last.rfind(','); comma != std::string_view::npos) {
    last.remove_prefix(comma + 1);
  }
  return CanonicalAddress(TrimSpaces(last)).value_or(seen);
}

}  // namespace hazeboard::service
