#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace hazeboard::service {

// The measured columns, in the readings file's order.
enum class Pollutant : std::size_t { Pm2_5, Pm10, So2, No2, Co, O3, O3_8h };

inline constexpr std::size_t kPollutantCount = 7;

inline constexpr std::array<Pollutant, kPollutantCount> kPollutants{
    Pollutant::Pm2_5, Pollutant::Pm10, Pollutant::So2,  Pollutant::No2,
    Pollutant::Co,    Pollutant::O3,   Pollutant::O3_8h};

constexpr std::size_t IndexOf(Pollutant p) { return static_cast<std::size_t>(p); }

// The name shown in "core" and on the pages.
std::string_view PollutantName(Pollutant p);

// The readings file's column header.
std::string_view PollutantColumn(Pollutant p);

// "µg/m³", or "mg/m³" for CO.
std::string_view PollutantUnit(Pollutant p);

}  // namespace hazeboard::service
