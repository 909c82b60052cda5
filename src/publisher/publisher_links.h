#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

// "http://" + host + "/?qq=" + product code + version text, used as it stands.
std::u16string UpdatePageAddress(std::string_view publisherHost, std::u16string_view productCode,
                                 std::u16string_view versionText);

// "http://" + host + "/data/pm2.5/?qq=" + product code + version text.
std::u16string BackupQueryPageAddress(std::string_view publisherHost,
                                      std::u16string_view productCode,
                                      std::u16string_view versionText);

}  // namespace hazeboard
