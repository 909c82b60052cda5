/*
 * Reads the feed's addresses from REG_SZ values under an HKEY_LOCAL_MACHINE key and turns them
 * into command-line flags, each value read in UTF-16 and converted to UTF-8.
 */
#include <windows.h>

#include <optional>
#include <utility>

#include "feed/installed_feed.h"

namespace hazeboard::service {
namespace {

constexpr wchar_t kParameters[] =
    L"SYSTEM\\CurrentControlSet\\Services\\hazeboard-service\\Parameters";

// A REG_SZ value as UTF-8; nullopt when it is absent, empty or of another type.
std::optional<std::string> Value(const std::wstring& key, const wchar_t* name) {
  DWORD bytes = 0;
  // Without a buffer, this call only reports the value's size in bytes.
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One wchar_t more than reported leaves room for a terminator, and bytes is then reset to the
  // whole buffer for the second call.
  std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, wide.data(),
                     &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts at the first NUL, so a value holding only a terminator ends up empty.
  wide.resize(::wcsnlen(wide.c_str(), wide.size()));
  if (wide.empty()) return std::nullopt;
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

}  // namespace

std::vector<std::string> InstalledFeedFlags() { return InstalledFeedFlagsAt(kParameters); }

std::vector<std::string> InstalledFeedFlagsAt(const std::wstring& key) {
  std::vector<std::string> flags;
  auto feed = Value(key, L"Feed");
  // FeedStationList alone yields no flags, because it is read only after Feed is found.
  if (!feed) return flags;
  flags.push_back("--feed=" + std::move(*feed));
  if (auto list = Value(key, L"FeedStationList")) {
    flags.push_back("--feed-station-list=" + std::move(*list));
  }
  return flags;
}

}  // namespace hazeboard::service
