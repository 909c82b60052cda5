/*
 * Parses a Content-Type value into a MediaType. The value is trimmed and may lose one pair of
 * enclosing quotes; then a Reader cursor walks the type, '/', the subtype and any ';'-separated
 * parameters, whose values are tokens or quoted-strings. Type, subtype and parameter names are
 * lowercased, while values are kept as written. Any text outside that grammar makes the whole
 * parse return nullopt.
 */
#include "query/media_type.h"

#include <algorithm>

namespace hazeboard {
namespace {

// Only space and tab count, so a value that still holds CR or LF fails to parse.
bool IsWhitespace(char c) { return c == ' ' || c == '\t'; }

// RFC 9110 tchar.
bool IsTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// RFC 9110 qdtext and the octets a quoted-pair may escape, apart from '"' and '\'.
bool IsQuotedTextCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The cast matters because char may be signed; without it, bytes 0x80 to 0xFF would come out
  // negative and be refused instead of accepted.
  return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), ToLower);
  return lower;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool AtEnd() const { return rest_.empty(); }

  void SkipWhitespace() {
    while (!rest_.empty() && IsWhitespace(rest_.front())) rest_.remove_prefix(1);
  }

  bool Consume(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool Peek(char c) const { return !rest_.empty() && rest_.front() == c; }

  // Empty when no token starts here.
  std::string_view Token() {
    const auto length = static_cast<std::size_t>(
        std::find_if_not(rest_.begin(), rest_.end(), IsTokenCharacter) - rest_.begin());
    const std::string_view token = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return token;
  }

  // Called with the opening quote next; nullopt when the string is broken or unterminated.
  std::optional<std::string> QuotedString() {
    // Drops the first character without checking it, so the caller must have peeked '"'.
    rest_.remove_prefix(1);
    std::string value;
    while (!rest_.empty()) {
      char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') return value;
      // A backslash takes the next octet literally, so \" adds a quote to the value instead of
      // ending the string; a backslash as the last character fails.
      if (c == '\\') {
        if (rest_.empty()) return std::nullopt;
        c = rest_.front();
        rest_.remove_prefix(1);
      }
      // Escaped octets are checked too, so a backslash before a control byte still fails.
      if (!IsQuotedTextCharacter(c)) return std::nullopt;
      value.push_back(c);
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

std::string_view TrimWhitespace(std::string_view text) {
  while (!text.empty() && IsWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string_view> MediaType::Parameter(std::string_view name) const {
  const auto found =
      std::find_if(parameters.begin(), parameters.end(),
                   [name](const auto& parameter) { return parameter.first == name; });
  // With duplicate names, the earliest one in the value wins.
  if (found == parameters.end()) return std::nullopt;
  return found->second;
}

std::optional<MediaType> ParseMediaType(std::string_view value) {
  value = TrimWhitespace(value);
  // Some servers quote the whole header value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
      value.substr(1, value.size() - 2).find('"') == std::string_view::npos) {
    value = value.substr(1, value.size() - 2);
  }

  Reader reader(value);
  MediaType mediaType;
  reader.SkipWhitespace();
  mediaType.type = Lowercase(reader.Token());
  reader.SkipWhitespace();
  // Both "/html" and "text html" fail here.
  if (mediaType.type.empty() || !reader.Consume('/')) return std::nullopt;
  reader.SkipWhitespace();
  mediaType.subtype = Lowercase(reader.Token());
  if (mediaType.subtype.empty()) return std::nullopt;
  reader.SkipWhitespace();

  while (!reader.AtEnd()) {
    // Anything else after a subtype or parameter fails, such as "text/html x".
    if (!reader.Consume(';')) return std::nullopt;
    reader.SkipWhitespace();
    // RFC 9110 allows empty parameters, as in "text/html;".
    if (reader.AtEnd() || reader.Peek(';')) continue;
    std::string name = Lowercase(reader.Token());
    reader.SkipWhitespace();
    if (name.empty() || !reader.Consume('=')) return std::nullopt;
    reader.SkipWhitespace();
    std::optional<std::string> parameterValue;
    if (reader.Peek('"')) {
      parameterValue = reader.QuotedString();
    } else if (const std::string_view token = reader.Token(); !token.empty()) {
      parameterValue = std::string(token);
    }
    // An empty unquoted value, as in "charset=", fails; an empty quoted one, charset="", is kept.
    if (!parameterValue) return std::nullopt;
    reader.SkipWhitespace();
    // Parameters keep their order, and duplicates are all stored.
    mediaType.parameters.emplace_back(std::move(name), std::move(*parameterValue));
  }
  return mediaType;
}

}  // namespace hazeboard
