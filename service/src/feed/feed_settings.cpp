/*
 * Checks an archive base address in a fixed order and returns the first failing reason, or an
 * empty string when every check passes.
 */
#include "feed/feed_settings.h"

#include <string_view>

namespace hazeboard::service {

std::string ArchiveAddressError(const std::string& address) {
  const std::string_view text = address;
  std::string_view rest;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (text.starts_with(scheme)) rest = text.substr(scheme.size());
  }
  if (rest.empty()) return "expected an http:// or https:// address";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "spaces or control characters";
  }
  if (rest.find_first_of("?#") != std::string_view::npos) return "a query or fragment";
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string_view::npos) {
    return "a user or password in the address, which would show in the logs";
  }
  // A port with no host, such as ":8080", is rejected here.
  if (authority.empty() || authority.front() == ':') return "no host";
  return "";
}

}  // namespace hazeboard::service
