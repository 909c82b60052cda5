#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hazeboard::service {

// Concentrations are kept as exact integers of millionths, because a ceiling taken on a
// binary double lands one too high for many decimal inputs.
inline constexpr std::int64_t kMicrosPerUnit = 1'000'000;

// An exact non-negative fraction.
struct Ratio {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;  // always > 0
};

// Reads "12", "12.5" or "0.125" (digits, optionally a full stop and more digits; at most 9
// before and 6 after the stop) as millionths. Anything else, signs included, is nullopt.
std::optional<std::int64_t> ParseMicros(std::string_view text);

// Reads such a number at `at` and moves `at` past it, or gives nullopt when none starts there
// (`at` then anywhere up to `end`). Inline, as the daily reader takes every cell of a line
// with it in one pass.
inline std::optional<std::int64_t> TakeMicros(const char*& at, const char* end) {
  constexpr int kMostIntegerDigits = 9;
  constexpr int kMostFractionDigits = 6;
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
  std::int64_t integer = 0;
  int digits = 0;
  for (; at != end && digit(*at) < 10; ++at) {
    if (++digits > kMostIntegerDigits) return std::nullopt;
    integer = integer * 10 + digit(*at);
  }
  if (digits == 0) return std::nullopt;
  std::int64_t micros = integer * kMicrosPerUnit;
  if (at == end || *at != '.') return micros;
  ++at;
  std::int64_t scale = kMicrosPerUnit;
  digits = 0;
  for (; at != end && digit(*at) < 10; ++at) {
    if (++digits > kMostFractionDigits) return std::nullopt;
    scale /= 10;
    micros += digit(*at) * scale;
  }
  if (digits == 0) return std::nullopt;
  return micros;
}

// Millionths back as decimal text without trailing zeros: 2120800000 gives "2120.8".
std::string FormatMicros(std::int64_t micros);

// The exact mean of one or more values in millionths; an empty list gives 0.
Ratio MeanOfMicros(std::span<const std::int64_t> values);

}  // namespace hazeboard::service
