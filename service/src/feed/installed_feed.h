#pragma once

#include <string>
#include <vector>

namespace hazeboard::service {

// The feed the Windows installer keeps for the service (REG_SZ values Feed and FeedStationList
// of HKLM\SYSTEM\CurrentControlSet\Services\hazeboard-service\Parameters), as the flags
// "--feed=URL" and "--feed-station-list=URL"; empty ones are left out. None on Linux, where the
// unit passes them. In installed_feed_<system>.cpp.
std::vector<std::string> InstalledFeedFlags();

#ifdef _WIN32
// The same from another key under HKEY_LOCAL_MACHINE, which tests make for themselves.
std::vector<std::string> InstalledFeedFlagsAt(const std::wstring& key);
#endif

}  // namespace hazeboard::service
