#pragma once

#include <string>
#include <string_view>

namespace hazeboard {

enum class ReportOutcome { NotAnObject, NoReport, Report };

struct ReportResult {
  ReportOutcome outcome;
  std::u16string text;  // set for Report only
};

// Reads the service's JSON reply and renders the five labelled report lines.
// Never throws: every failure is an outcome.
ReportResult BuildReport(std::u16string_view body);

// BuildReport for the UTF-8 form of the same text, as the query reads it.
ReportResult BuildReportFromUtf8(std::string_view body);

}  // namespace hazeboard
