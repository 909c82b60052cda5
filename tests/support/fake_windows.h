#pragma once

#include <functional>
#include <string>
#include <vector>

#include "publisher/lookup_command.h"
#include "query/query_command.h"

namespace hazeboard::test {

// The query command's window. The report area behaves like a memo: adding a line appends it
// and a line break.
class FakeQueryWindow final : public QueryWindow {
 public:
  std::u16string city = u"北京";
  std::u16string area = u"typed by the user";
  std::vector<std::u16string> messages;
  std::function<void()> onPendingMessages;  // stands for the input the message pass handles

  std::u16string CityText() override { return city; }
  void SetReportText(const std::u16string& text) override { area = text; }
  void ClearReport() override { area.clear(); }
  void AddReportLine(const std::u16string& line) override {
    if (!area.empty() && !area.ends_with(u"\r\n")) area += u"\r\n";
    area += line + u"\r\n";
  }
  void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
  void ProcessPendingMessages() override {
    if (onPendingMessages) onPendingMessages();
  }
};

// The lookup command's city box.
class FakeCityBox final : public CityBox {
 public:
  std::u16string text = u"typed by the user";
  int changes = 0;

  void SetCityText(const std::u16string& newText) override {
    text = newText;
    ++changes;
  }
};

}  // namespace hazeboard::test
