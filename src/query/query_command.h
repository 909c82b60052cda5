#pragma once

#include <string>
#include <string_view>

#include "query/http_fetch.h"

namespace hazeboard {

class QueryWindow {  // what the query command needs from the window that hosts it
 public:
  virtual ~QueryWindow() = default;
  virtual std::u16string CityText() = 0;
  virtual void SetReportText(const std::u16string& text) = 0;
  virtual void ClearReport() = 0;
  virtual void AddReportLine(const std::u16string& line) = 0;  // adds one entry to the area's lines
  virtual void ShowMessage(
      const std::u16string& text) = 0;  // OK-only box captioned with the application title
  virtual void ProcessPendingMessages() = 0;
};

// The Query button: reads the city, shows the waiting text, asks the service and shows the
// report. Network and reply failures, a stalled server among them, end it silently.
// The window keeps one for its lifetime: every query after the first reuses the HTTP client
// the first one made, and with it libcurl's handle and options.
class QueryCommand final {
 public:
  explicit QueryCommand(HttpLimits limits = {});

  // May run again inside itself, from the window's message pass, before its request starts.
  void Run(QueryWindow& window, std::string_view aqiServiceHost);

 private:
  HttpClient client_;
};

// One query with a command of its own, as a window's first query runs.
void RunQueryCommand(QueryWindow& window, std::string_view aqiServiceHost, HttpLimits limits = {});

}  // namespace hazeboard
