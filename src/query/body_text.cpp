#include "query/body_text.h"

#include <optional>
#include <utility>

#include "query/charset_converter.h"
#include "query/html_prescan.h"
#include "query/media_type.h"
#include "query/xml_sniff.h"
#include "text/utf_convert.h"

namespace hazeboard {
namespace {

bool IsHtml(const MediaType& mediaType) {
  if (mediaType.type == "text") {
    return mediaType.subtype == "html" || mediaType.subtype == "html-sandboxed";
  }
  return mediaType.type == "application" && mediaType.subtype == "xhtml+xml";
}

// Types whose body names its own encoding. XHTML goes to the HTML rule, the narrower one.
bool IsXml(const MediaType& mediaType) {
  if (IsHtml(mediaType)) return false;
  if (mediaType.type == "application" &&
      (mediaType.subtype == "xml" || mediaType.subtype == "xml-external-parsed-entity" ||
       mediaType.subtype == "xml-dtd")) {
    return true;
  }
  return mediaType.type != "text" && mediaType.subtype.ends_with("+xml");
}

bool IsTextXml(const MediaType& mediaType) {
  return mediaType.type == "text" &&
         (mediaType.subtype == "xml" || mediaType.subtype == "xml-external-parsed-entity" ||
          mediaType.subtype.ends_with("+xml"));
}

bool IsJson(const MediaType& mediaType) {
  return (mediaType.type == "application" && mediaType.subtype == "json") ||
         mediaType.subtype.ends_with("+json");
}

// The charset of a reply whose Content-Type carries no charset parameter.
std::optional<std::string> DefaultCharset(const MediaType& mediaType) {
  // RFC 8259: JSON is UTF-8, although the media type has no charset default of its own.
  if (IsJson(mediaType)) return "UTF-8";
  // RFC 3023 gives text/xml US-ASCII and RFC 2616 gives other text types ISO-8859-1.
  if (IsTextXml(mediaType)) return "US-ASCII";
  if (mediaType.type == "text") return "ISO-8859-1";
  return std::nullopt;
}

std::optional<std::string> ChooseCharset(std::string_view body,
                                         const std::optional<MediaType>& mediaType) {
  if (!mediaType) return std::nullopt;
  if (IsXml(*mediaType)) return SniffXmlCharset(body).value_or("UTF-8");
  if (IsHtml(*mediaType)) {
    if (std::optional<std::string> declared = PrescanHtmlCharset(body)) return declared;
  }
  if (const std::optional<std::string_view> parameter = mediaType->Parameter("charset")) {
    return std::string(*parameter);
  }
  return DefaultCharset(*mediaType);
}

}  // namespace

std::u16string DecodeBody(std::string_view body, std::string_view contentType) {
  if (const std::optional<std::string> charset = ChooseCharset(body, ParseMediaType(contentType))) {
    if (std::optional<std::u16string> text = DecodeWithCharset(body, *charset)) {
      return std::move(*text);
    }
  }
  // No charset applies, or it is unknown: keep every byte readable as the code point it is.
  return DecodeByteForByte(body);
}

std::string DecodeBodyToUtf8(std::string body, std::string_view contentType) {
  const std::optional<std::string> charset = ChooseCharset(body, ParseMediaType(contentType));
  // Decoding well-formed UTF-8 as UTF-8 changes nothing, byte order mark included.
  if (charset && IsUtf8Label(*charset) && IsValidUtf8(body)) return body;
  return Utf16ToUtf8(DecodeBody(body, contentType));
}

}  // namespace hazeboard
