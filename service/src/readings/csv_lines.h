#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hazeboard::service {

// A file whose first line starts with this is the shipped sample and is labelled as such.
inline constexpr std::string_view kSampleMarker = "# sample data";

// Walks the lines of a readings file: a leading byte-order mark is dropped, a line may end in
// LF or CRLF, and blank lines and lines starting with '#' are passed over.
class CsvLines {
 public:
  explicit CsvLines(std::string_view text);

  // The next line without its break, or nullopt at the end.
  std::optional<std::string_view> Next();
  // Whether the first line carries the sample marker.
  bool SampleMarked() const { return sample_; }

 private:
  std::string_view rest_;
  bool sample_ = false;
};

// A line split at commas, as far as the fields asked for.
struct CsvFields {
  std::vector<std::string> fields;  // all of them, or the first ones when there are too many
  bool malformed = false;           // an open quote, or text after a closing one
  bool tooMany = false;             // more fields than asked for: the rest is left unsplit

  bool Ok() const { return !malformed && !tooMany; }
};

// Splits one line at commas; a field may be double-quoted, with "" for a quote inside. Stops
// at the field after `mostFields`, so that a line of endless commas costs no more than one
// at the bound.
CsvFields SplitFields(std::string_view line, std::size_t mostFields);

// Exactly `width` decimal digits.
std::optional<int> ParseDigits(std::string_view text, std::size_t width);

}  // namespace hazeboard::service
