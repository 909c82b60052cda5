#include "http/data_health.h"

#include "http/request_metrics.h"
#include "readings/file_bounds.h"

namespace hazeboard::service {
namespace {

void Gauge(std::string& out, std::string_view name, std::string_view help, std::string_view type,
           const std::string& value) {
  out += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
  out += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
  out += std::string(name) + " " + value + "\n";
}

// Hours held, or nullptr for none (a station list alone names stations but holds no hour).
const DataSet* Held(const DataSet& hours) { return hours.Files() > 0 ? &hours : nullptr; }

// The hours the top-level health judges: the cities', which the program asks for, or the
// stations' when only station data is held; nullptr when neither holds an hour.
const DataSet* JudgedHours(const DataSet& data) {
  return data.Files() > 0 ? &data : Held(data.Stations().Hours());
}

Health HealthOfHours(const DataSet* hours, std::chrono::seconds staleAfter,
                     std::chrono::system_clock::time_point now) {
  if (hours == nullptr) return Health::NoData;
  if (staleAfter.count() > 0 && !hours->Sample() && DataAge(*hours, now) > staleAfter) {
    return Health::Stale;
  }
  return Health::Ok;
}

}  // namespace

std::string_view HealthName(Health health) {
  switch (health) {
    case Health::Ok:
      return "ok";
    case Health::NoData:
      return "no_data";
    case Health::Stale:
      return "stale";
  }
  return "ok";
}

std::chrono::seconds DataAge(const DataSet& data, std::chrono::system_clock::time_point now) {
  return ChinaTime(now) - data.Latest();
}

Health StationHealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                       std::chrono::system_clock::time_point now) {
  return HealthOfHours(Held(data.Stations().Hours()), staleAfter, now);
}

Health HealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                std::chrono::system_clock::time_point now) {
  return HealthOfHours(JudgedHours(data), staleAfter, now);
}

std::string DataMetrics(const DataSet& data, const DataSource::LoadStats& stats,
                        std::chrono::system_clock::time_point now) {
  std::string out;
  // Without data there is no age to give: the series is absent, which an alert can test.
  if (const DataSet* hours = JudgedHours(data)) {
    Gauge(out, "hazeboard_data_age_seconds",
          "How far the newest hour that /healthz judges lies behind the clock, in seconds.",
          "gauge", std::to_string(DataAge(*hours, now).count()));
  }
  Gauge(out, "hazeboard_files_loaded", "Readings files whose contents are held.", "gauge",
        std::to_string(data.Files()));
  Gauge(out, "hazeboard_files_refused", "Readings files the latest load could not use.", "gauge",
        std::to_string(stats.refusedFiles));
  Gauge(out, "hazeboard_city_hours", "City-hours held in memory.", "gauge",
        std::to_string(data.HoursHeld()));
  Gauge(out, "hazeboard_load_duration_seconds", "How long the latest load took, in seconds.",
        "gauge", MetricNumber(stats.lastLoad.count()));
  Gauge(out, "hazeboard_loads_total", "Loads of the readings since the start.", "counter",
        std::to_string(stats.loads));
  return out;
}

}  // namespace hazeboard::service
