/*
 * Finds the charset an XML body names for itself. A byte-order mark, read by ByteOrderMarkCharset,
 * wins; otherwise an XML declaration at offset zero is read as whitespace-separated name="value"
 * pairs, and the first encoding value is returned as written. A body with leading whitespace, or
 * with no mark and no such declaration, gives nullopt.
 */
#include "query/xml_sniff.h"

#include "query/charset_converter.h"

namespace hazeboard {
namespace {

// XML 1.0 S.
bool IsXmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class DeclarationReader {
 public:
  explicit DeclarationReader(std::string_view text) : rest_(text) {}

  // Whether whitespace was skipped.
  bool SkipWhitespace() {
    const std::size_t before = rest_.size();
    while (!rest_.empty() && IsXmlWhitespace(rest_.front())) rest_.remove_prefix(1);
    return rest_.size() != before;
  }

  bool Consume(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  std::string_view Name() {
    std::size_t length = 0;
    while (length < rest_.size() && rest_[length] >= 'a' && rest_[length] <= 'z') ++length;
    const std::string_view name = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return name;
  }

  // A quoted pseudo-attribute value; nullopt when it is not closed before the declaration ends.
  std::optional<std::string_view> QuotedValue() {
    if (rest_.empty() || (rest_.front() != '"' && rest_.front() != '\'')) return std::nullopt;
    const char quote = rest_.front();
    // The scan stops at the matching quote, '<' or '>', so encoding="utf-8?> is unclosed and
    // fails.
    const std::size_t close = rest_.find_first_of(std::string{quote, '<', '>'}, 1);
    if (close == std::string_view::npos || rest_[close] != quote) return std::nullopt;
    const std::string_view value = rest_.substr(1, close - 1);
    rest_.remove_prefix(close + 1);
    return value;
  }

 private:
  std::string_view rest_;
};

// The encoding pseudo-attribute of `<?xml version="1.0" encoding="..."?>`.
std::optional<std::string> DeclaredEncoding(std::string_view body) {
  DeclarationReader reader(body);
  if (!reader.Consume("<?xml")) return std::nullopt;
  // "<?xml" must be followed by whitespace, else it is a processing instruction like <?xml-model.
  while (reader.SkipWhitespace()) {
    const std::string_view name = reader.Name();
    reader.SkipWhitespace();
    // Reaching "?>" after whitespace gives an empty name and ends with nullopt.
    if (name.empty() || !reader.Consume("=")) return std::nullopt;
    reader.SkipWhitespace();
    const std::optional<std::string_view> value = reader.QuotedValue();
    if (!value) return std::nullopt;
    // Pairs before encoding, such as version, are read and discarded; the value is neither checked
    // nor lowercased.
    if (name == "encoding") return std::string(*value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SniffXmlCharset(std::string_view body) {
  if (const std::optional<std::string_view> mark = ByteOrderMarkCharset(body)) {
    return std::string(*mark);
  }
  return DeclaredEncoding(body);
}

}  // namespace hazeboard
