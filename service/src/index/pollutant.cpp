#include "index/pollutant.h"

namespace hazeboard::service {
namespace {

struct PollutantText {
  std::string_view name;
  std::string_view column;
};

constexpr std::array<PollutantText, kPollutantCount> kTexts{{
    {"PM2.5", "pm2_5"},
    {"PM10", "pm10"},
    {"SO2", "so2"},
    {"NO2", "no2"},
    {"CO", "co"},
    {"O3", "o3"},
    {"O3_8h", "o3_8h"},
}};

}  // namespace

std::string_view PollutantName(Pollutant p) { return kTexts[IndexOf(p)].name; }

std::string_view PollutantColumn(Pollutant p) { return kTexts[IndexOf(p)].column; }

std::string_view PollutantUnit(Pollutant p) { return p == Pollutant::Co ? "mg/m³" : "µg/m³"; }

}  // namespace hazeboard::service
