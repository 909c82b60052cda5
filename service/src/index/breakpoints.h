#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "index/concentration.h"

namespace hazeboard::service {

// Which edition of HJ 633 the sub-indices follow. 2026 rests on no adopted text: it is our
// provisional reading of the December 2025 draft revision.
enum class Standard { Hj633_2012, Hj633_2026 };

// The IAQI values at the breakpoints; a row may stop before the last one.
inline constexpr std::array<int, 8> kIndexLevels{0, 50, 100, 150, 200, 300, 400, 500};

// One edition's breakpoint concentrations (µg/m³, CO in mg/m³), row by row.
struct BreakpointTable {
  std::span<const int> so2_24h;
  std::span<const int> so2_1h;
  std::span<const int> no2_24h;
  std::span<const int> no2_1h;
  std::span<const int> pm10_24h;
  std::span<const int> co_24h;
  std::span<const int> co_1h;
  std::span<const int> o3_1h;
  std::span<const int> o3_8h;
  std::span<const int> pm2_5_24h;
};

const BreakpointTable& BreakpointsOf(Standard standard);

// "HJ 633-2012", or the 2026 name with its provisional status.
std::string_view StandardName(Standard standard);

// The sub-index of `concentration` on `row`: linear between the surrounding breakpoints and
// rounded up. nullopt when the concentration lies above the row's last breakpoint.
std::optional<int> IndexOnRow(std::span<const int> row, Ratio concentration);

}  // namespace hazeboard::service
