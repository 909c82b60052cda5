/*
 * Loads one readings file from disk into a StoredFile, reporting through `failure` and `kind` when
 * it cannot be used.
 */
#include "readings/readings_file.h"

#include <utility>

#include "readings/file_format.h"

namespace hazeboard::service {

std::optional<StoredFile> ReadReadingsFile(const std::filesystem::path& path,
                                           std::chrono::sys_seconds notAfter, ReadFailure& failure,
                                           std::optional<FileKind>& kind) {
  const auto text = ReadWholeFile(path, failure);
  if (!text) return std::nullopt;
  StoredParse parse = StoreReadingsFile(*text, notAfter);
  if (!parse.file) {
    failure = {std::move(parse.error), false};
    // With no parsed file to ask, the kind comes from the text's own header.
    kind = KindNamedBy(*text);
    return std::nullopt;
  }
  // A parse that kept no city is a failure, except for a station list, which holds no cities.
  if (parse.file->cities.empty() && parse.file->kind != FileKind::StationList) {
    failure = {"no row could be read", false};
    kind = parse.file->kind;
    return std::nullopt;
  }
  return std::move(parse.file);
}

}  // namespace hazeboard::service
