/*
 * Renders a FeedStatus snapshot in two forms: a JSON object with each file kind's times and last
 * error, and Prometheus text families of fetch counts, decoded bytes, round duration and
 * last-success times. Both loop over kFileKinds and read each kind through Of, so every kind in
 * that array appears once in each.
 */
#include "feed/feed_status.h"

#include "http/request_metrics.h"
#include "text/json_text.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

// UTC, as an RFC 3339 time.
std::string JsonTime(const std::optional<std::chrono::sys_seconds>& at) {
  // An unset time becomes JSON null rather than a string.
  if (!at) return "null";
  std::string text = TimeText(*at);
  // Index 10 follows a ten-character YYYY-MM-DD date, and replacing it with T and appending Z
  // gives the RFC 3339 UTC form.
  text[10] = 'T';
  return JsonString(text + "Z");
}

// Writes the HELP and TYPE lines that open a metric family.
void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
  out += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
}

}  // namespace

std::string_view FetchResultName(FetchResult result) {
  switch (result) {
    case FetchResult::Updated:
      return "updated";
    case FetchResult::NotModified:
      return "not_modified";
    case FetchResult::Missing:
      return "missing";
    case FetchResult::Refused:
      return "refused";
    case FetchResult::Error:
      return "error";
  }
  // Only a value outside the listed enumerators gets an empty label.
  return "";
}

std::string FeedHealthJson(const FeedStatus& status) {
  std::string out = R"({"archive":)" + JsonString(status.archive);
  for (const FileKind kind : kFileKinds) {
    const FeedStatus::Kind& of = status.Of(kind);
    out += "," + JsonString(FileKindLabel(kind)) + ":{";
    out += R"("last_success":)" + JsonTime(of.lastSuccess);
    out += R"(,"last_attempt":)" + JsonTime(of.lastAttempt);
    out += R"(,"last_error":)";
    // An empty error, meaning the round had none, is sent as null.
    out += of.lastError.empty() ? "null" : JsonString(of.lastError);
    out += R"(,"next_attempt":)" + JsonTime(of.nextAttempt) + "}";
  }
  return out + "}";
}

std::string FeedMetrics(const FeedStatus& status) {
  std::string out;
  Family(out, "hazeboard_feed_fetches_total", "counter",
         "Fetches from the archive since the start, by kind of file and result.");
  for (const FileKind kind : kFileKinds) {
    // Series i pairs fetches[i] with kFetchResults[i]'s name, while the feed counts into fetches
    // by the result's numeric value, so the two agree only while kFetchResults lists results in
    // enum order.
    for (std::size_t i = 0; i < kFetchResults.size(); ++i) {
      out += "hazeboard_feed_fetches_total{kind=\"" + std::string(FileKindLabel(kind)) +
             "\",result=\"" + std::string(FetchResultName(kFetchResults[i])) + "\"} " +
             std::to_string(status.Of(kind).fetches[i]) + "\n";
    }
  }
  Family(out, "hazeboard_feed_bytes_total", "counter",
         "Bytes fetched from the archive since the start, decoded.");
  out += "hazeboard_feed_bytes_total " + std::to_string(status.bytes) + "\n";
  Family(out, "hazeboard_feed_round_duration_seconds", "gauge",
         "How long the latest round of daily files took, backfill included, in seconds.");
  out += "hazeboard_feed_round_duration_seconds " + MetricNumber(status.lastRound.count()) + "\n";
  // A kind never fetched has no series, which an alert can test.
  Family(out, "hazeboard_feed_last_success_timestamp_seconds", "gauge",
         "When a file of the kind was last fetched or found unchanged, in Unix time.");
  for (const FileKind kind : kFileKinds) {
    if (const auto& at = status.Of(kind).lastSuccess) {
      out += "hazeboard_feed_last_success_timestamp_seconds{kind=\"" +
             std::string(FileKindLabel(kind)) + "\"} " +
             std::to_string(at->time_since_epoch().count()) + "\n";
    }
  }
  return out;
}

}  // namespace hazeboard::service
