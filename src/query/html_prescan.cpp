/*
 * Finds the charset a <meta> tag declares in the first 1024 bytes of HTML, following the HTML
 * Standard's prescan. Prescanner walks the bytes with one shared position: it skips comments,
 * other tags and markup declarations, and hands each <meta> to MetaCharset. MetaCharset reads the
 * tag's attributes through NextAttribute and parses a content attribute with EncodingFromContent.
 * GetEncoding keeps only labels the charset converter recognises. Running out of bytes inside a
 * tag sets ranOut_, which ends the scan with nothing found.
 */
#include "query/html_prescan.h"

#include <algorithm>
#include <vector>

#include "query/charset_converter.h"

namespace hazeboard {
namespace {

// The HTML Standard lets the prescan stop after this many bytes.
constexpr std::size_t kPrescanLimit = 1024;

bool IsAsciiWhitespace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ToAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToAsciiLower(x) == ToAsciiLower(y);
         });
}

std::string_view TrimAsciiWhitespace(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// "Getting an encoding": nullopt stands for failure.
std::optional<std::string> GetEncoding(std::string_view label) {
  // Returns the trimmed label as written, not ICU's canonical name; CanonicalCharsetName only
  // checks that the label is known, so "Latin1" comes back as "Latin1".
  label = TrimAsciiWhitespace(label);
  // Not an ICU charset, yet a known label that the prescan turns into windows-1252.
  if (EqualsIgnoringAsciiCase(label, "x-user-defined")) return std::string(label);
  if (!CanonicalCharsetName(label)) return std::nullopt;
  return std::string(label);
}

// "Extracting a character encoding from a meta element", given its content attribute.
std::optional<std::string> EncodingFromContent(std::string_view content) {
  // Only the content bytes are lowered, so kCharset must stay lowercase. Each match that is not
  // followed by optional whitespace and '=' resumes the search after it: in "charset utf-8;
  // charset=koi8-r" the first match fails on 'u' and the second one is used.
  constexpr std::string_view kCharset = "charset";
  std::size_t position = 0;
  while (true) {
    const auto found = std::search(content.begin() + static_cast<std::ptrdiff_t>(position),
                                   content.end(), kCharset.begin(), kCharset.end(),
                                   [](char x, char y) { return ToAsciiLower(x) == y; });
    if (found == content.end()) return std::nullopt;
    position = static_cast<std::size_t>(found - content.begin()) + kCharset.size();
    while (position < content.size() && IsAsciiWhitespace(content[position])) ++position;
    if (position < content.size() && content[position] == '=') break;
  }
  ++position;
  while (position < content.size() && IsAsciiWhitespace(content[position])) ++position;
  if (position == content.size()) return std::nullopt;
  const char first = content[position];
  // A quoted value runs to the matching quote, and an unterminated quote gives nothing. An
  // unquoted value ends at whitespace or ';', or at the end when find returns npos: "text/html;
  // charset=utf-8" gives "utf-8".
  if (first == '"' || first == '\'') {
    const std::size_t close = content.find(first, position + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return GetEncoding(content.substr(position + 1, close - position - 1));
  }
  const std::size_t stop = content.find_first_of("\t\n\f\r ;", position);
  return GetEncoding(content.substr(position, stop - position));
}

struct Attribute {
  std::string name;
  std::string value;
};

class Prescanner {
 public:
  explicit Prescanner(std::string_view bytes) : bytes_(bytes.substr(0, kPrescanLimit)) {}

  std::optional<std::string> Run() {
    // Each branch leaves the position on the last byte it consumed, and the loop's increment steps
    // past that byte.
    for (; !AtEnd(); ++position_) {
      if (At("<!--")) {
        // The dashes of "<!--" may end the comment too, as in "<!-->".
        if (!SkipPast("-->", position_ + 2)) return std::nullopt;
      } else if (AtMetaStart()) {
        // Steps over "<meta" and the separator byte after it.
        position_ += 6;
        std::optional<std::string> charset = MetaCharset();
        // A <meta> without a usable charset lets the scan go on; running out of bytes ends it.
        if (charset || ranOut_) return charset;
      } else if (At("<") &&
                 (IsAsciiAlpha(ByteAt(1)) || (ByteAt(1) == '/' && IsAsciiAlpha(ByteAt(2))))) {
        // Other tags have their attributes read and thrown away up to '>', so a quoted '<' or
        // "<meta" inside a value is not taken for markup. An npos result makes AtEnd true.
        position_ = bytes_.find_first_of("\t\n\f\r >", position_);
        if (AtEnd()) return std::nullopt;
        while (NextAttribute()) {
        }
        if (ranOut_) return std::nullopt;
      } else if (At("<!") || At("</") || At("<?")) {
        if (!SkipPast(">", position_ + 1)) return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  bool AtEnd() const { return position_ >= bytes_.size(); }

  bool At(std::string_view text) const { return bytes_.substr(position_).starts_with(text); }

  // NUL past the end; callers compare it only with letters and '/'.
  char ByteAt(std::size_t offset) const {
    return position_ + offset < bytes_.size() ? bytes_[position_ + offset] : '\0';
  }

  // Leaves the position on the last byte of the first `text` found from `from`.
  bool SkipPast(std::string_view text, std::size_t from) {
    const std::size_t found = bytes_.find(text, from);
    if (found == std::string_view::npos) return false;
    position_ = found + text.size() - 1;
    return true;
  }

  bool AtMetaStart() const {
    constexpr std::string_view kSeparators = "\t\n\f\r /";
    // The separator check keeps tags such as "<metadata" from counting. At("<") guarantees
    // position_ < size, so the substr cannot start past the end.
    return At("<") && EqualsIgnoringAsciiCase(bytes_.substr(position_ + 1).substr(0, 4), "meta") &&
           position_ + 5 < bytes_.size() &&
           kSeparators.find(bytes_[position_ + 5]) != std::string_view::npos;
  }

  // The charset of a <meta> whose attributes start at the position, if it declares one.
  std::optional<std::string> MetaCharset() {
    // Only the first attribute of each name counts, as in the spec's attribute list.
    std::vector<std::string> seen;
    bool gotPragma = false;
    // Unset means no charset source was found. True means the charset came from content, so
    // http-equiv="content-type" is also needed. False means it came from a charset attribute.
    std::optional<bool> needPragma;
    bool charsetSet = false;
    std::optional<std::string> charset;
    while (std::optional<Attribute> attribute = NextAttribute()) {
      if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) continue;
      seen.push_back(attribute->name);
      if (attribute->name == "http-equiv") {
        gotPragma = gotPragma || attribute->value == "content-type";
      } else if (attribute->name == "content") {
        if (charsetSet) continue;
        if (std::optional<std::string> encoding = EncodingFromContent(attribute->value)) {
          charset = std::move(encoding);
          charsetSet = true;
          needPragma = true;
        }
      } else if (attribute->name == "charset") {
        // A charset attribute replaces a content-derived charset even when the label is unknown;
        // the unknown case leaves charset empty and the <meta> yields nothing.
        charset = GetEncoding(attribute->value);
        charsetSet = true;
        needPragma = false;
      }
    }
    // Values were lowered by NextAttribute, so "Content-Type" matches.
    if (ranOut_ || !needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
    // A document whose <meta> could be read as ASCII is not UTF-16.
    if (CanonicalCharsetName(*charset).value_or("").starts_with("UTF-16")) return "utf-8";
    if (EqualsIgnoringAsciiCase(*charset, "x-user-defined")) return "windows-1252";
    return charset;
  }

  // "Get an attribute". Nullopt when the tag ends here or when the bytes run out; the latter
  // also sets ranOut_, which ends the whole prescan.
  std::optional<Attribute> NextAttribute() {
    // Leading whitespace and slashes are skipped, as in "<meta/charset=x>".
    while (!AtEnd() && (IsAsciiWhitespace(bytes_[position_]) || bytes_[position_] == '/')) {
      ++position_;
    }
    if (AtEnd()) return RanOut();
    if (bytes_[position_] == '>') return std::nullopt;

    Attribute attribute;
    while (true) {
      if (AtEnd()) return RanOut();
      const char c = bytes_[position_];
      // An '=' that comes first becomes part of the name.
      if (c == '=' && !attribute.name.empty()) break;
      if (IsAsciiWhitespace(c)) {
        while (!AtEnd() && IsAsciiWhitespace(bytes_[position_])) ++position_;
        if (AtEnd()) return RanOut();
        // Whitespace after a name that is not followed by '=' gives the name with an empty value,
        // leaving the position on the next attribute.
        if (bytes_[position_] != '=') return attribute;
        break;
      }
      if (c == '/' || c == '>') return attribute;
      attribute.name.push_back(ToAsciiLower(c));
      ++position_;
    }
    ++position_;  // past '='

    while (!AtEnd() && IsAsciiWhitespace(bytes_[position_])) ++position_;
    if (AtEnd()) return RanOut();
    const char first = bytes_[position_];
    // A quoted value ends after its closing quote. Its bytes are lowered like the name.
    if (first == '"' || first == '\'') {
      while (true) {
        ++position_;
        if (AtEnd()) return RanOut();
        if (bytes_[position_] == first) {
          ++position_;
          return attribute;
        }
        attribute.value.push_back(ToAsciiLower(bytes_[position_]));
      }
    }
    while (true) {
      if (AtEnd()) return RanOut();
      const char c = bytes_[position_];
      // The value stops on whitespace or '>', which is left for the next call, so that call
      // returns nullopt at the tag's end.
      if (IsAsciiWhitespace(c) || c == '>') return attribute;
      attribute.value.push_back(ToAsciiLower(c));
      ++position_;
    }
  }

  std::optional<Attribute> RanOut() {
    ranOut_ = true;
    return std::nullopt;
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  bool ranOut_ = false;
};

}  // namespace

std::optional<std::string> PrescanHtmlCharset(std::string_view bytes) {
  return Prescanner(bytes).Run();
}

}  // namespace hazeboard
