// The request's form-value decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "text/form_value.h"
#include "text/utf8_text.h"

namespace hazeboard::fuzz {
namespace {

// Every byte as %XX: the decoder must give the same bytes back.
std::string PercentEncoded(std::string_view bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace
}  // namespace hazeboard::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hazeboard;
  using fuzz::Require;
  const std::string_view raw = fuzz::Bytes(data, size);

  const std::optional<std::string> decoded = service::DecodeFormComponent(raw);
  if (decoded) {
    Require(decoded->size() <= raw.size());
    Require(service::IsCleanUtf8Text(*decoded));
    Require(service::DecodeFormComponent(fuzz::PercentEncoded(*decoded)) == decoded);
    const service::FormValue found =
        service::FindFormValue("x=1&city=" + fuzz::PercentEncoded(*decoded) + "&city=2", "city");
    Require(found.status == service::FormValue::Status::Found && found.value == *decoded);
  }

  // As a whole query: a found value is always clean text.
  const service::FormValue value = service::FindFormValue(raw, "city");
  if (value.status == service::FormValue::Status::Found) {
    Require(service::IsCleanUtf8Text(value.value));
  } else {
    Require(value.value.empty());
  }
  return 0;
}
