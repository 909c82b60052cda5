// DecodeBody on arbitrary replies: the input's first line is the Content-Type value, the rest
// the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "query/body_text.h"
#include "query/charset_converter.h"

namespace hazeboard::fuzz {
namespace {

// Any exception would escape into the window's only thread.
std::u16string DecodeOrCrash(std::string_view body, std::string_view contentType) {
  try {
    return DecodeBody(body, contentType);
  } catch (...) {
    __builtin_trap();
  }
}

// The body's bytes folded into printable ASCII, so every input gives such a text.
std::string PrintableAscii(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
  return text;
}

}  // namespace
}  // namespace hazeboard::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::string_view input = fuzz::Bytes(data, size);
  const std::size_t newline = input.find('\n');
  const std::string_view contentType = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  fuzz::DecodeOrCrash(body, contentType);

  // Without a usable Content-Type every byte stays readable as the code point it is, and so it
  // does under ISO-8859-1.
  const std::u16string byteForByte = DecodeByteForByte(body);
  Require(fuzz::DecodeOrCrash(body, "") == byteForByte);
  Require(fuzz::DecodeOrCrash(body, "text/plain; charset=ISO-8859-1") == byteForByte);

  // Every charset a Chinese server labels its replies with leaves printable ASCII alone.
  const std::string ascii = fuzz::PrintableAscii(body);
  const std::u16string widened = DecodeByteForByte(ascii);
  for (const std::string_view type :
       {"application/json; charset=utf-8", "text/plain; charset=\"UTF-8\"",
        "text/plain; charset=gbk", "application/json;charset=GB2312",
        "text/plain; charset=iso-8859-1"}) {
    Require(fuzz::DecodeOrCrash(ascii, type) == widened);
  }
  return 0;
}
