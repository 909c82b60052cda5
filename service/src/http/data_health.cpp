#include "http/data_health.h"

#include <array>

#include "http/request_metrics.h"
#include "readings/file_bounds.h"
#include "readings/station_set.h"

namespace hazeboard::service {
namespace {

void Family(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
  out += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
  out += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
}

void Gauge(std::string& out, std::string_view name, std::string_view help, std::string_view type,
           const std::string& value) {
  Family(out, name, help, type);
  out += std::string(name) + " " + value + "\n";
}

// One sample of a family labelled by kind.
std::string Sample(std::string_view name, std::string_view kind, const std::string& value) {
  return std::string(name) + "{kind=\"" + std::string(kind) + "\"} " + value + "\n";
}

// Hours held, or nullptr for none (a station list alone names stations but holds no hour).
const DataSet* Held(const DataSet& hours) { return hours.Files() > 0 ? &hours : nullptr; }

Health HealthOfHours(const DataSet* hours, std::chrono::seconds staleAfter,
                     std::chrono::system_clock::time_point now) {
  if (hours == nullptr) return Health::NoData;
  if (staleAfter.count() == 0 || hours->Sample()) return Health::Ok;
  const auto age = DataAge(*hours, now);
  return age && *age <= staleAfter ? Health::Ok : Health::Stale;
}

// The kinds of data as /metrics labels them, with their hours where they hold any.
struct KindHours {
  std::string_view label;
  const DataSet* hours;
};

std::array<KindHours, 2> HoursByKind(const DataSet& data) {
  return {{{"cities", Held(data)}, {"stations", Held(data.Stations().Hours())}}};
}

std::string_view KindLabel(const std::optional<FileKind>& kind) {
  return kind ? FileKindLabel(*kind) : "unknown";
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

std::optional<std::chrono::seconds> DataAge(const DataSet& hours,
                                            std::chrono::system_clock::time_point now) {
  const auto clock = ChinaTime(now);
  const auto latest = hours.LatestUpTo(clock);
  if (!latest) return std::nullopt;
  return clock - *latest;
}

Health StationHealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                       std::chrono::system_clock::time_point now) {
  return HealthOfHours(Held(data.Stations().Hours()), staleAfter, now);
}

Health HealthOf(const DataSet& data, std::chrono::seconds staleAfter,
                std::chrono::system_clock::time_point now) {
  return HealthOfHours(Held(data), staleAfter, now);
}

std::string DataMetrics(const DataSet& data, const DataSource::LoadStats& stats,
                        std::chrono::system_clock::time_point now) {
  std::string out;
  // A kind without an hour up to the clock has no age to give: its series is absent, which an
  // alert can test.
  std::string ages;
  for (const auto& [label, hours] : HoursByKind(data)) {
    const auto age = hours != nullptr ? DataAge(*hours, now) : std::nullopt;
    if (age) ages += Sample("hazeboard_data_age_seconds", label, std::to_string(age->count()));
  }
  if (!ages.empty()) {
    Family(out, "hazeboard_data_age_seconds",
           "How far each kind's newest hour not ahead of the clock lies behind it, in seconds.",
           "gauge");
    out += ages;
  }
  const StationSet& stations = data.Stations();
  Family(out, "hazeboard_files_loaded", "Readings files whose contents are served, by kind.",
         "gauge");
  out += Sample("hazeboard_files_loaded", "cities", std::to_string(data.Files()));
  out += Sample("hazeboard_files_loaded", "stations", std::to_string(stations.Hours().Files()));
  out += Sample("hazeboard_files_loaded", "station_list", std::to_string(stations.Lists().files));
  Family(out, "hazeboard_files_refused",
         "Files the latest load could not use, by the kind their header names.", "gauge");
  for (const auto kind :
       {std::optional<FileKind>(FileKind::Cities), std::optional<FileKind>(FileKind::Stations),
        std::optional<FileKind>(FileKind::StationList), std::optional<FileKind>()}) {
    const auto refused = stats.refused.find(kind);
    out += Sample("hazeboard_files_refused", KindLabel(kind),
                  std::to_string(refused != stats.refused.end() ? refused->second : 0));
  }
  Gauge(out, "hazeboard_city_hours", "City-hours held in memory.", "gauge",
        std::to_string(data.HoursHeld()));
  Gauge(out, "hazeboard_station_hours", "Station-hours held in memory.", "gauge",
        std::to_string(stations.Hours().HoursHeld()));
  Gauge(out, "hazeboard_load_duration_seconds", "How long the latest load took, in seconds.",
        "gauge", MetricNumber(stats.lastLoad.count()));
  Gauge(out, "hazeboard_loads_total", "Loads of the readings since the start.", "counter",
        std::to_string(stats.loads));
  return out;
}

}  // namespace hazeboard::service
