#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "readings/data_set.h"
#include "readings/data_source.h"

namespace hazeboard::service {

// What /healthz says of the data: a load balancer sends traffic only while it is Ok.
enum class Health { Ok, NoData, Stale };

// "ok", "no_data" or "stale".
std::string_view HealthName(Health health);

// How far the newest hour lies behind the clock at `now`, both in China time.
std::chrono::seconds DataAge(const DataSet& data, std::chrono::system_clock::time_point now);

// NoData before any file of the kind could be used; Stale when its newest hour is older than
// `staleAfter` (zero: never), except for sample data, whose dates are fixed. HealthOf judges the
// cities, or the stations when only station data is held; StationHealthOf the stations alone.
Health HealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                std::chrono::system_clock::time_point now);
Health StationHealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                       std::chrono::system_clock::time_point now);

// The data's families of /metrics, in the Prometheus text format.
std::string DataMetrics(const DataSet& data, const DataSource::LoadStats& stats,
                        std::chrono::system_clock::time_point now);

}  // namespace hazeboard::service
