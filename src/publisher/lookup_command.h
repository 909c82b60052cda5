#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "publisher/local_time.h"

namespace hazeboard {

class CityBox {  // what the lookup command needs from the window
 public:
  virtual ~CityBox() = default;
  virtual void SetCityText(const std::u16string& text) = 0;
};

// "http://" + host + "/Data/IP/ip.asp?t=" + the time stamp.
std::string LookupAddress(std::string_view publisherHost, const LocalTime& time);

// The hidden local-address button: asks the publisher's site for a text and puts
// any non-empty answer into the city box. Request failures end it silently.
void RunLookupCommand(CityBox& box, std::string_view publisherHost,
                      const std::function<LocalTime()>& clock = CurrentLocalTime);

}  // namespace hazeboard
