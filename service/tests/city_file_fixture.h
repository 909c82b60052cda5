#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "readings/data_source.h"

// A one-city daily file and the AQI a source serves for a city, for the data directory's tests.
namespace hazeboard::service::test {

inline std::string CityFile(std::string_view city, std::string_view pm25) {
  return "date,hour,type," + std::string(city) + "\n20261215,14,PM2.5," + std::string(pm25) + "\n";
}

inline std::optional<int> AqiOf(const DataSource& source, std::string_view city) {
  const auto data = source.Current();  // held: a reload may free it meanwhile
  const CityReport* report = data->Find(city);
  return report == nullptr ? std::nullopt : report->quality.aqi;
}

}  // namespace hazeboard::service::test
