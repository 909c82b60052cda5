#include "index/breakpoints.h"

#include <cstddef>
#include <cstdint>

namespace hazeboard::service {
namespace {

// HJ 633-2012, Table 1.
constexpr int kSo2_24h[] = {0, 50, 150, 475, 800, 1600, 2100, 2620};
constexpr int kSo2_1h[] = {0, 150, 500, 650, 800};  // the 1-hour row ends at IAQI 200
constexpr int kNo2_24h[] = {0, 40, 80, 180, 280, 565, 750, 940};
constexpr int kNo2_1h[] = {0, 100, 200, 700, 1200, 2340, 3090, 3840};
constexpr int kPm10_24h_2012[] = {0, 50, 150, 250, 350, 420, 500, 600};
constexpr int kCo_24h[] = {0, 2, 4, 14, 24, 36, 48, 60};
constexpr int kCo_1h[] = {0, 5, 10, 35, 60, 90, 120, 150};
constexpr int kO3_1h[] = {0, 160, 200, 300, 400, 800, 1000, 1200};
constexpr int kO3_8h[] = {0, 100, 160, 215, 265, 800};  // the 8-hour row ends at IAQI 300
constexpr int kPm2_5_24h_2012[] = {0, 35, 75, 115, 150, 250, 350, 500};

// Provisional, after the draft revision put out for comment in December 2025: its 24-hour PM2.5
// limit of 60 sits at IAQI 100; PM10 at 120 is our assumption until a text is adopted. Every
// other figure is the 2012 table's.
constexpr int kPm10_24h_2026[] = {0, 50, 120, 250, 350, 420, 500, 600};
constexpr int kPm2_5_24h_2026[] = {0, 35, 60, 115, 150, 250, 350, 500};

constexpr BreakpointTable kTable2012{kSo2_24h, kSo2_1h, kNo2_24h, kNo2_1h, kPm10_24h_2012,
                                     kCo_24h,  kCo_1h,  kO3_1h,   kO3_8h,  kPm2_5_24h_2012};
constexpr BreakpointTable kTable2026{kSo2_24h, kSo2_1h, kNo2_24h, kNo2_1h, kPm10_24h_2026,
                                     kCo_24h,  kCo_1h,  kO3_1h,   kO3_8h,  kPm2_5_24h_2026};

}  // namespace

const BreakpointTable& BreakpointsOf(Standard standard) {
  return standard == Standard::Hj633_2026 ? kTable2026 : kTable2012;
}

std::string_view StandardName(Standard standard) {
  return standard == Standard::Hj633_2026 ? "HJ 633 (provisional, after the December 2025 draft)"
                                          : "HJ 633-2012";
}

std::optional<int> IndexOnRow(std::span<const int> row, Ratio concentration) {
  const std::int64_t n = concentration.numerator;
  const std::int64_t d = concentration.denominator;
  for (std::size_t hi = 1; hi < row.size(); ++hi) {
    if (n > row[hi] * d) continue;
    const std::size_t lo = hi - 1;
    // IAQI_lo + (IAQI_hi - IAQI_lo) * (C - BP_lo) / (BP_hi - BP_lo), rounded up, all in integers.
    const std::int64_t rise = kIndexLevels[hi] - kIndexLevels[lo];
    const std::int64_t above = rise * (n - row[lo] * d);
    const std::int64_t span = static_cast<std::int64_t>(row[hi] - row[lo]) * d;
    return kIndexLevels[lo] + static_cast<int>((above + span - 1) / span);
  }
  return std::nullopt;
}

}  // namespace hazeboard::service
