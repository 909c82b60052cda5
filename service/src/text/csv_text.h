#pragma once

#include <string>
#include <string_view>

namespace hazeboard::service {

// `text` as one CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
std::string CsvField(std::string_view text);

}  // namespace hazeboard::service
