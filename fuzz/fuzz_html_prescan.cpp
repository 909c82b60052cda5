// PrescanHtmlCharset on arbitrary documents.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "query/charset_converter.h"
#include "query/html_prescan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  constexpr std::size_t kPrescanLimit = 1024;
  const std::string_view bytes = fuzz::Bytes(data, size);
  const std::optional<std::string> charset = PrescanHtmlCharset(bytes);

  // Nothing past the first 1024 bytes counts.
  if (bytes.size() > kPrescanLimit) {
    Require(PrescanHtmlCharset(bytes.substr(0, kPrescanLimit)) == charset);
  }
  if (!charset) return 0;
  // The answer is a label the decoder opens, never UTF-16 (the <meta> was read as ASCII).
  const std::optional<std::string> name = CanonicalCharsetName(*charset);
  Require(name.has_value());
  Require(!name->starts_with("UTF-16"));
  Require(OpenDecoder(*charset) != nullptr);
  return 0;
}
