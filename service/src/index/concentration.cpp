#include "index/concentration.h"

namespace hazeboard::service {
std::optional<std::int64_t> ParseMicros(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  const auto micros = TakeMicros(at, end);
  if (at != end) return std::nullopt;
  return micros;
}

std::string FormatMicros(std::int64_t micros) {
  std::string text = std::to_string(micros / kMicrosPerUnit);
  std::string fraction = std::to_string(kMicrosPerUnit + micros % kMicrosPerUnit).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

Ratio MeanOfMicros(std::span<const std::int64_t> values) {
  if (values.empty()) return {};
  std::int64_t sum = 0;
  for (const std::int64_t v : values) sum += v;  // 9+6 digits times a day's count fits
  return {sum, kMicrosPerUnit * static_cast<std::int64_t>(values.size())};
}

}  // namespace hazeboard::service
