#include "index/concentration.h"

#include <cstddef>

namespace hazeboard::service {
namespace {

constexpr std::size_t kMaxIntegerDigits = 9;
constexpr std::size_t kMaxFractionDigits = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// One pass over the text: the readers call this for every cell of every file.
std::optional<std::int64_t> ParseMicros(std::string_view text) {
  std::size_t i = 0;
  std::int64_t integer = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i == kMaxIntegerDigits) return std::nullopt;
    integer = integer * 10 + (text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  std::int64_t micros = integer * kMicrosPerUnit;
  if (i == text.size()) return micros;
  if (text[i] != '.') return std::nullopt;
  const std::string_view fraction = text.substr(i + 1);
  if (fraction.empty() || fraction.size() > kMaxFractionDigits) return std::nullopt;
  std::int64_t scale = kMicrosPerUnit;
  for (const char c : fraction) {
    if (!IsDigit(c)) return std::nullopt;
    scale /= 10;
    micros += (c - '0') * scale;
  }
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
