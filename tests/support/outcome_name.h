#pragma once

#include <string_view>

#include "query/report_builder.h"

namespace hazeboard::test {

// Readable outcomes in failure messages.
inline std::string_view OutcomeName(ReportOutcome outcome) {
  switch (outcome) {
    case ReportOutcome::NotAnObject:
      return "NotAnObject";
    case ReportOutcome::NoReport:
      return "NoReport";
    case ReportOutcome::Report:
      return "Report";
  }
  return "?";
}

}  // namespace hazeboard::test
