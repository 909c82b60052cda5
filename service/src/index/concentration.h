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

// Millionths back as decimal text without trailing zeros: 2120800000 gives "2120.8".
std::string FormatMicros(std::int64_t micros);

// The exact mean of one or more values in millionths; an empty list gives 0.
Ratio MeanOfMicros(std::span<const std::int64_t> values);

}  // namespace hazeboard::service
