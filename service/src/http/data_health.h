#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "readings/data_set.h"
#include "readings/data_source.h"

namespace hazeboard::service {

// What /healthz says of the data: a load balancer sends traffic only while it is Ok.
enum class Health { Ok, NoData, Stale };

// "ok", "no_data" or "stale".
std::string_view HealthName(Health health);

// How far the newest hour of `hours` that is not ahead of the clock lies behind it at `now`,
// both in China time; nullopt when every hour is ahead (or none is held).
std::optional<std::chrono::seconds> DataAge(const DataSet& hours,
                                            std::chrono::system_clock::time_point now);

// NoData before any file of the kind could be used; Stale when its newest hour not ahead of
// the clock is older than `staleAfter` (zero: never), or every hour is ahead, except for
// sample data, whose dates are fixed. HealthOf judges the cities, which the program asks for,
// whatever the stations hold; StationHealthOf the stations alone.
Health HealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                std::chrono::system_clock::time_point now);
Health StationHealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                       std::chrono::system_clock::time_point now);

// The data's families of /metrics, in the Prometheus text format.
std::string DataMetrics(const DataSet& data, const DataSource::LoadStats& stats,
                        std::chrono::system_clock::time_point now);

}  // namespace hazeboard::service
