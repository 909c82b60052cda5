/*
 * Builds the two publisher page addresses by plain concatenation: scheme, host, a fixed path and
 * key, the product code, and the version text, with no escaping.
 */
#include "publisher/publisher_links.h"

#include "text/utf_convert.h"

namespace hazeboard {
namespace {

std::u16string PublisherAddress(std::string_view host, std::u16string_view pathAndKey,
                                std::u16string_view productCode, std::u16string_view versionText) {
  std::u16string address = u"http://";
  address.append(Utf8ToUtf16(host)).append(pathAndKey).append(productCode).append(versionText);
  return address;
}

}  // namespace

std::u16string UpdatePageAddress(std::string_view publisherHost, std::u16string_view productCode,
                                 std::u16string_view versionText) {
  return PublisherAddress(publisherHost, u"/?qq=", productCode, versionText);
}

std::u16string BackupQueryPageAddress(std::string_view publisherHost,
                                      std::u16string_view productCode,
                                      std::u16string_view versionText) {
  return PublisherAddress(publisherHost, u"/data/pm2.5/?qq=", productCode, versionText);
}

}  // namespace hazeboard
