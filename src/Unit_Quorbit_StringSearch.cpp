/*
 * Form-encodes UTF-16 text for a query string and builds the air-quality service's request address
 * from it. Every character is checked once: unreserved ASCII stays, a space becomes '+', and
 * anything else becomes %XX escapes of its UTF-8 bytes.
 */
#include "Unit_Quorbit_StringSearch.h"

#include "text/utf_convert.h"

namespace hazeboard {
namespace {

// ASCII letters and digits plus the ten marks !$'()*-.@_ pass through unchanged.
bool IsUnreserved(char16_t c) {
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
    return true;
  }
  return std::u16string_view(u"!$'()*-.@_").find(c) != std::u16string_view::npos;
}

// Splits the byte into two hex digits, high nibble first: 0xE4 gives "%E4".
void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

// Each unit gives at most three UTF-8 bytes, each escaped as three characters.
constexpr std::size_t kMaxEncodedPerUnit = kMaxUtf8PerUtf16 * 3;

// Example: "北 京" gives "%E5%8C%97+%E4%BA%AC". U+5317 becomes the three bytes E5 8C 97, and the
// space becomes '+'.
void AppendEncodedQueryValue(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsUnreserved(unit)) {
      out.push_back(static_cast<char>(unit));
    } else if (unit == u' ') {
      out.push_back('+');
    } else if (unit < 0x80) {
      AppendEscaped(out, static_cast<unsigned char>(unit));
    } else {
      // A surrogate pair is one character and is escaped as its four UTF-8 bytes.
      std::size_t length = 1;
      // Only a high surrogate immediately followed by a low surrogate is taken as a pair; any
      // other unit is converted on its own.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        length = 2;
      }
      // Sized for two units, which covers a surrogate pair.
      char bytes[2 * kMaxUtf8PerUtf16];
      const char* const end = WriteUtf8(text.substr(i, length), bytes);
      for (const char* byte = bytes; byte != end; ++byte) {
        AppendEscaped(out, static_cast<unsigned char>(*byte));
      }
      // Steps over the low surrogate that was already consumed; the loop's ++i adds the final 1.
      i += length - 1;
    }
  }
}

}  // namespace

std::string EncodeQueryValue(std::u16string_view text) {
  std::string out;
  // Reserves the worst case of nine output characters per unit, so appending never reallocates.
  out.reserve(text.size() * kMaxEncodedPerUnit);
  AppendEncodedQueryValue(out, text);
  return out;
}

std::string QueryRequestAddress(std::string_view aqiServiceHost, std::u16string_view cityText) {
  constexpr std::string_view kScheme = "http://";
  constexpr std::string_view kPath = "/microservice/aqi?city=";
  std::string address;
  address.reserve(kScheme.size() + aqiServiceHost.size() + kPath.size() +
                  cityText.size() * kMaxEncodedPerUnit);
  address.append(kScheme).append(aqiServiceHost).append(kPath);
  AppendEncodedQueryValue(address, cityText);
  return address;
}

}  // namespace hazeboard
