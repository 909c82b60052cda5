#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace hazeboard {

struct ConverterCloser {
  void operator()(UConverter* converter) const noexcept;
};

// Owns one ICU converter.
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// A decoder for a charset label (whitespace and one pair of quotes around it ignored) that
// writes U+FFFD for every invalid byte sequence. The GB2312/GBK family opens as GB18030, its
// superset. Null when ICU does not recognise the label.
ConverterHandle OpenDecoder(std::string_view label);

// ICU's name for the converter OpenDecoder(label) gives; nullopt when the label is unknown.
std::optional<std::string> CanonicalCharsetName(std::string_view label);

// Whether the label names UTF-8, by any of its aliases.
bool IsUtf8Label(std::string_view label);

// "UTF-8", "UTF-16LE" or "UTF-16BE" when the bytes start with that byte-order mark.
std::optional<std::string_view> ByteOrderMarkCharset(std::string_view bytes);

// The bytes decoded with the labelled charset; a byte-order mark stays in the text as U+FEFF.
// Nullopt when the label is unknown or ICU fails.
std::optional<std::u16string> DecodeWithCharset(std::string_view bytes, std::string_view label);

// Each byte becomes the code point of the same value (the ISO-8859-1 mapping).
std::u16string DecodeByteForByte(std::string_view bytes);

}  // namespace hazeboard
