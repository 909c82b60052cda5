#include "publisher/lookup_command.h"

#include "query/http_fetch.h"

namespace hazeboard {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0)";

}  // namespace

std::string LookupAddress(std::string_view publisherHost, const LocalTime& time) {
  std::string address = "http://";
  address += publisherHost;
  address += "/Data/IP/ip.asp?t=";
  address += TimeStamp(time);
  return address;
}

void RunLookupCommand(CityBox& box, std::string_view publisherHost,
                      const std::function<LocalTime()>& clock) {
  // Creating the client is outside the catch-all: a failure there is not a request failure.
  HttpClient client(kUserAgent);
  try {
    const std::u16string text = client.GetText(LookupAddress(publisherHost, clock()));
    if (!text.empty()) box.SetCityText(text);
  } catch (...) {
    // Any failure of the request leaves the city box as it was.
  }
}

}  // namespace hazeboard
