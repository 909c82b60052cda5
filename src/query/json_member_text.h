#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "query/report_builder.h"

namespace hazeboard {

// The report shows this many members of retData.
inline constexpr std::size_t kReportMemberCount = 5;

struct RetDataMembers {
  ReportOutcome outcome;
  // UTF-8 compact JSON text of retData's first members, in document order; set for Report only.
  std::array<std::string, kReportMemberCount> texts;
};

// Reads `json` (UTF-8, no byte order mark) as exactly one JSON value (RFC 8259, strict) and
// renders the first members of the top-level object's "retData". Report means retData is an
// object or array with at least kReportMemberCount members. Nesting depth is bounded only by
// memory.
RetDataMembers ReadRetDataMembers(std::string_view json);

// The same for UTF-16 text (lone surrogates read as U+FFFD), without a UTF-8 copy of it.
RetDataMembers ReadRetDataMembers(std::u16string_view json);

}  // namespace hazeboard
