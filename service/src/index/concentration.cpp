#include "index/concentration.h"

#include <cstddef>

namespace hazeboard::service {
namespace {

constexpr std::size_t kMaxIntegerDigits = 9;
constexpr std::size_t kMaxFractionDigits = 6;

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t DigitsValue(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<std::int64_t> ParseMicros(std::string_view text) {
  std::string_view integer = text;
  std::string_view fraction;
  if (const std::size_t stop = text.find('.'); stop != std::string_view::npos) {
    integer = text.substr(0, stop);
    fraction = text.substr(stop + 1);
    if (fraction.empty()) return std::nullopt;
  }
  if (integer.empty() || integer.size() > kMaxIntegerDigits ||
      fraction.size() > kMaxFractionDigits || !AllDigits(integer) || !AllDigits(fraction)) {
    return std::nullopt;
  }
  std::int64_t micros = DigitsValue(integer) * kMicrosPerUnit;
  std::int64_t scale = kMicrosPerUnit;
  for (const char c : fraction) {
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
