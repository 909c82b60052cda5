#include "query/charset_converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace hazeboard {

static_assert(std::is_same_v<UChar, char16_t>, "ICU must write straight into std::u16string");

void ConverterCloser::operator()(UConverter* converter) const noexcept { ucnv_close(converter); }

namespace {

constexpr std::string_view kAsciiWhitespace = " \t\n\f\r";
// ICU's own limit on converter names.
constexpr std::size_t kMaxLabelLength = UCNV_MAX_CONVERTER_NAME_LENGTH - 1;

std::string_view TrimAsciiWhitespace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kAsciiWhitespace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kAsciiWhitespace) - first + 1);
}

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':';
}

// ICU skips every non-alphanumeric character of a name, so it would open "utf-8\"" as UTF-8 and
// read ",swaplfnl" as an option; only labels made of label characters are passed on.
std::optional<std::string> CleanLabel(std::string_view label) {
  label = TrimAsciiWhitespace(label);
  if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') &&
      label.back() == label.front()) {
    label = TrimAsciiWhitespace(label.substr(1, label.size() - 2));
  }
  if (label.empty() || label.size() > kMaxLabelLength ||
      !std::all_of(label.begin(), label.end(), IsLabelCharacter)) {
    return std::nullopt;
  }
  return std::string(label);
}

ConverterHandle OpenByName(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  ConverterHandle converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) return nullptr;
  return converter;
}

std::string ConverterName(UConverter* converter) {
  UErrorCode error = U_ZERO_ERROR;
  const char* name = ucnv_getName(converter, &error);
  return U_SUCCESS(error) && name != nullptr ? std::string(name) : std::string();
}

// Servers label GBK as gb2312, and ICU's gb2312 misreads GBK-only bytes; GB18030 reads all of them.
bool IsGbFamily(const std::string& canonicalName) {
  for (const char* member : {"gb2312", "gbk", "iso-ir-58"}) {
    const ConverterHandle reference = OpenByName(member);
    if (reference && ConverterName(reference.get()) == canonicalName) return true;
  }
  return false;
}

// ICU substitutes U+001A for some charsets; text readers expect U+FFFD.
void WriteReplacementCharacter(const void* /*context*/, UConverterToUnicodeArgs* args,
                               const char* /*codeUnits*/, int32_t /*length*/,
                               UConverterCallbackReason reason, UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  constexpr UChar kReplacement = u'\uFFFD';
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

std::optional<std::u16string> Convert(UConverter* decoder, std::string_view bytes) {
  // Bounded slices keep ICU's int32 size limits out of reach whatever the body size.
  constexpr std::size_t kSourceSlice = std::size_t{1} << 20;
  constexpr std::size_t kTargetSlice = std::size_t{1} << 22;
  constexpr std::size_t kMinRoom = 1024;

  std::u16string text;
  if (bytes.empty()) return text;
  // Almost every charset gives at most one UTF-16 unit per minimal character, so this rarely grows.
  const auto minCharSize = static_cast<std::size_t>(std::max<int>(1, ucnv_getMinCharSize(decoder)));
  text.resize(bytes.size() / minCharSize + kMinRoom);
  std::size_t written = 0;
  const char* source = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  bool flushed = false;
  while (!flushed) {
    const char* const sliceEnd =
        source + std::min(static_cast<std::size_t>(end - source), kSourceSlice);
    const bool last = sliceEnd == end;
    UErrorCode error = U_BUFFER_OVERFLOW_ERROR;
    while (error == U_BUFFER_OVERFLOW_ERROR) {
      if (text.size() - written < kMinRoom) text.resize(text.size() + text.size() / 2 + kMinRoom);
      UChar* target = text.data() + written;
      UChar* const targetEnd = text.data() + std::min(text.size(), written + kTargetSlice);
      error = U_ZERO_ERROR;
      ucnv_toUnicode(decoder, &target, targetEnd, &source, sliceEnd, nullptr, last, &error);
      written = static_cast<std::size_t>(target - text.data());
    }
    if (U_FAILURE(error)) return std::nullopt;
    flushed = last;
  }
  text.resize(written);
  // Text of mostly multi-byte characters leaves most of the estimate unused; the copy that gives
  // it back is then smaller than the buffer it replaces.
  if (written < text.capacity() / 2) text.shrink_to_fit();
  return text;
}

}  // namespace

ConverterHandle OpenDecoder(std::string_view label) {
  const std::optional<std::string> name = CleanLabel(label);
  if (!name) return nullptr;
  ConverterHandle decoder = OpenByName(name->c_str());
  if (decoder && IsGbFamily(ConverterName(decoder.get()))) decoder = OpenByName("gb18030");
  if (!decoder) return nullptr;
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(decoder.get(), WriteReplacementCharacter, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return nullptr;
  return decoder;
}

std::optional<std::string> CanonicalCharsetName(std::string_view label) {
  const ConverterHandle decoder = OpenDecoder(label);
  if (!decoder) return std::nullopt;
  return ConverterName(decoder.get());
}

bool IsUtf8Label(std::string_view label) {
  // The label almost every UTF-8 reply carries, known without opening a converter.
  constexpr std::string_view kUtf8 = "utf-8";
  if (std::equal(label.begin(), label.end(), kUtf8.begin(), kUtf8.end(),
                 [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; })) {
    return true;
  }
  const std::optional<std::string> name = CleanLabel(label);
  if (!name) return false;
  // No member of the GB family is an alias of UTF-8, so OpenDecoder's swap does not matter here.
  const ConverterHandle decoder = OpenByName(name->c_str());
  return decoder && ConverterName(decoder.get()) == "UTF-8";
}

std::optional<std::string_view> ByteOrderMarkCharset(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
  return std::nullopt;
}

std::optional<std::u16string> DecodeWithCharset(std::string_view bytes, std::string_view label) {
  ConverterHandle decoder = OpenDecoder(label);
  if (!decoder) return std::nullopt;
  // ICU's endian-detecting converters drop the byte-order mark; choosing the byte order here
  // keeps the mark in the text, as it stays for UTF-8. Without a mark ICU reads big-endian.
  const std::string name = ConverterName(decoder.get());
  if (name == "UTF-16") {
    decoder = OpenDecoder(bytes.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE");
  } else if (name == "UTF-32") {
    constexpr std::string_view kLittleEndianMark("\xFF\xFE\0\0", 4);
    decoder = OpenDecoder(bytes.starts_with(kLittleEndianMark) ? "UTF-32LE" : "UTF-32BE");
  }
  if (!decoder) return std::nullopt;
  return Convert(decoder.get(), bytes);
}

std::u16string DecodeByteForByte(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
  return text;
}

}  // namespace hazeboard
