#include "readings/data_set.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace hazeboard::service {
namespace {

using Hours = std::map<std::chrono::sys_seconds, const CityReading*>;

// Rates the reading at `at`, with the SO2 mean over the 24 hours ending there.
AirQuality AssessHour(const BreakpointTable& table, const Hours& hours, Hours::const_iterator at) {
  std::vector<std::int64_t> so2;
  const auto dayStart = hours.upper_bound(at->first - std::chrono::hours{kHoursPerDay});
  for (auto it = dayStart; it != std::next(at); ++it) {
    if (const auto& v = it->second->values[IndexOf(Pollutant::So2)]) so2.push_back(*v);
  }
  return Assess(table, at->second->values, MeanOfMicros(so2));
}

CityReport RateCity(const BreakpointTable& table, const Hours& hours) {
  const auto latest = std::prev(hours.end());
  CityReport report{*latest->second, AssessHour(table, hours, latest), {}};
  for (std::size_t slot = 0; slot < kHoursPerDay; ++slot) {
    const auto back = std::chrono::hours{kHoursPerDay - 1 - slot};
    const auto it = hours.find(latest->first - back);
    if (it != hours.end()) report.lastDay[slot] = AssessHour(table, hours, it).aqi;
  }
  return report;
}

std::size_t CountDisagreements(const BreakpointTable& table, const Hours& hours) {
  std::size_t count = 0;
  for (auto it = hours.begin(); it != hours.end(); ++it) {
    const auto& published = it->second->publishedAqi;
    if (!published) continue;
    const auto served = AssessHour(table, hours, it).aqi;
    if (served && *served != *published) ++count;
  }
  return count;
}

}  // namespace

DataSet::DataSet(const ReadingsFile& file, const BreakpointTable& table)
    : DataSet(std::span<const ReadingsFile* const>(std::array{&file}), table) {}

DataSet::DataSet(std::span<const ReadingsFile* const> files, const BreakpointTable& table)
    : files_(files.size()) {
  std::vector<std::string> order;
  std::map<std::string, Hours, std::less<>> cities;
  const CityReading* newest = nullptr;
  for (const ReadingsFile* file : files) {
    rows_ += file->readRows;
    skippedRows_ += file->skippedRows;
    skippedCells_ += file->skippedCells;
    sample_ = sample_ || file->sample;
    for (const CityReading& row : file->rows) {
      auto [it, added] = cities.try_emplace(row.city);
      if (added) order.push_back(row.city);
      it->second[row.at] = &row;  // a later row for the same hour replaces the earlier one
      if (newest == nullptr || row.at > newest->at) newest = &row;
    }
  }
  if (newest != nullptr) dataTime_ = newest->time;

  cities_.reserve(order.size());
  hours_.reserve(order.size());
  for (const std::string& name : order) {
    const Hours& hours = cities.find(name)->second;
    byName_.emplace(name, cities_.size());
    cities_.push_back(RateCity(table, hours));
    auto& kept = hours_.emplace_back();
    kept.reserve(hours.size());
    for (const auto& [at, row] : hours) kept.push_back({at, row->values});
    aqiDisagreements_ += CountDisagreements(table, hours);
  }
}

const CityReport* DataSet::Find(std::string_view city) const {
  const auto it = byName_.find(city);
  return it == byName_.end() ? nullptr : &cities_[it->second];
}

std::vector<CityHour> DataSet::HoursOf(const CityReport& city, std::chrono::sys_seconds first,
                                       std::chrono::sys_seconds last) const {
  const auto& hours = hours_[static_cast<std::size_t>(&city - cities_.data())];
  const auto byTime = [](const CityHour& hour, std::chrono::sys_seconds at) {
    return hour.at < at;
  };
  const auto from = std::lower_bound(hours.begin(), hours.end(), first, byTime);
  const auto to = std::lower_bound(from, hours.end(), last + std::chrono::seconds{1}, byTime);
  return {from, to};
}

}  // namespace hazeboard::service
