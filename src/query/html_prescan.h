#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hazeboard {

// The charset label a <meta> element declares within the first 1024 bytes of an HTML document,
// found as the HTML Standard's "prescan a byte stream to determine its encoding" does: labels
// the decoder does not recognise are skipped, UTF-16 becomes "utf-8" and x-user-defined becomes
// "windows-1252". Nullopt when nothing is declared there.
std::optional<std::string> PrescanHtmlCharset(std::string_view bytes);

}  // namespace hazeboard
