#include "query/query_command.h"

#include "Unit_Quorbit_StringSearch.h"
#include "query/body_text.h"
#include "query/report_builder.h"

namespace hazeboard {
namespace {

constexpr std::u16string_view kWaitText = u"请稍候...";
constexpr std::u16string_view kEmptyCityWarning = u"请选择要查询的身份城市.";
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 11.0; Windows NT 6.1; WOW64;)";

void ShowOutcome(QueryWindow& window, const ReportResult& result) {
  switch (result.outcome) {
    case ReportOutcome::NotAnObject:
      break;  // the waiting text stays
    case ReportOutcome::NoReport:
      window.ClearReport();
      break;
    case ReportOutcome::Report:
      window.ClearReport();
      window.AddReportLine(result.text);
      break;
  }
}

}  // namespace

QueryCommand::QueryCommand(HttpLimits limits) : client_(kUserAgent, limits) {}

void QueryCommand::Run(QueryWindow& window, std::string_view aqiServiceHost) {
  if (window.CityText().empty()) {
    window.ShowMessage(std::u16string(kEmptyCityWarning));
    return;
  }
  window.SetReportText(std::u16string(kWaitText));
  // May run a whole query of its own when the user pressed Query again meanwhile.
  window.ProcessPendingMessages();

  try {
    // Read again: pending input may have changed the city box during the message pass.
    const std::string address = QueryRequestAddress(aqiServiceHost, window.CityText());
    HttpReplyBody reply = client_.Get(address);
    // Straight to UTF-8, the JSON reader's own form: a large reply is not held three times over.
    const ReportResult result =
        BuildReportFromUtf8(DecodeBodyToUtf8(std::move(reply.bytes), reply.contentType));
    ShowOutcome(window, result);
  } catch (...) {
    // Every failure of the request ends the command silently; the area keeps the waiting text.
  }
}

void RunQueryCommand(QueryWindow& window, std::string_view aqiServiceHost, HttpLimits limits) {
  QueryCommand(limits).Run(window, aqiServiceHost);
}

}  // namespace hazeboard
