#include "http/routes.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "history/city_history.h"
#include "http/cache_validators.h"
#include "http/client_address.h"
#include "pages/city_page.h"
#include "pages/history_replies.h"
#include "pages/json_replies.h"
#include "pages/pages.h"
#include "text/form_value.h"

namespace hazeboard::service {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kCsv = "text/csv; charset=utf-8";

// What /api/v1/history and /api/v1/daily give without `hours` or `days`, and the most they give.
constexpr std::size_t kDefaultHours = 72;
constexpr std::size_t kMaxHours = 720;
constexpr std::size_t kDefaultDays = 30;
constexpr std::size_t kMaxDays = 400;

// Replies change only when the data is reloaded, which a feed does at most hourly; a minute
// lets a cache in front answer almost every query and still show a new hour soon.
constexpr const char* kCacheable = "public, max-age=60";

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view QueryOf(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

Reply Make(int status, const char* contentType, std::string body) {
  return Reply{status, {{"Content-Type", contentType}}, std::move(body)};
}

Reply Closing(int status, std::string body) {
  Reply reply = Make(status, kText, std::move(body));
  reply.headers.emplace_back("Connection", "close");
  return reply;
}

Reply NotStored(Reply reply) {
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// The refusal for a head over the limits, or nullopt when it is within them.
std::optional<Reply> CheckHeadSize(const Request& request) {
  const std::size_t lineBytes =
      request.method.size() + request.target.size() + request.version.size() + 4;
  if (lineBytes > kMaxRequestHeadBytes) return Closing(414, "request target too long\n");
  if (request.headers.size() > kMaxHeaderFields) return Closing(431, "too many header fields\n");
  std::size_t headBytes = lineBytes + 2;
  for (const auto& [name, value] : request.headers) headBytes += name.size() + value.size() + 4;
  if (headBytes > kMaxRequestHeadBytes) return Closing(431, "request head too large\n");
  return std::nullopt;
}

// Whether the client's copy (named by its conditions) is still the reply's.
bool NotModified(const Request& request, const std::string& etag,
                 const std::optional<std::chrono::system_clock::time_point>& lastModified) {
  const auto tags = request.HeaderValues("If-None-Match");
  if (!tags.empty()) {
    return std::any_of(tags.begin(), tags.end(),
                       [&](std::string_view list) { return EtagListMatches(list, etag); });
  }
  const auto since = request.HeaderValues("If-Modified-Since");
  if (since.size() != 1 || !lastModified) return false;
  const auto date = ParseHttpDate(since.front());
  return date && std::chrono::floor<std::chrono::seconds>(*lastModified) <= *date;
}

// Adds the validators and caching rules to a 200, and turns it into a 304 when the client's
// conditions say its copy is this one. `loadedAt` is unset (the epoch) before any data.
Reply Cacheable(const Request& request, Reply reply,
                std::chrono::system_clock::time_point loadedAt) {
  std::optional<std::chrono::system_clock::time_point> lastModified;
  if (loadedAt != std::chrono::system_clock::time_point{}) lastModified = loadedAt;
  std::string etag = StrongEtag(reply.body);
  if (NotModified(request, etag, lastModified)) {
    // A 304 carries the validators and caching rules of the 200 it stands for, no content.
    reply.status = 304;
    reply.headers.clear();
    reply.body.clear();
  }
  reply.headers.emplace_back("Cache-Control", kCacheable);
  if (lastModified) reply.headers.emplace_back("Last-Modified", HttpDate(*lastModified));
  reply.headers.emplace_back("ETag", std::move(etag));
  return reply;
}

// The city a query names: nullopt when it names none, or a malformed or empty one.
std::optional<std::string> CityParameter(std::string_view query) {
  FormValue city = FindFormValue(query, "city");
  if (city.status != FormValue::Status::Found || city.value.empty()) return std::nullopt;
  return std::move(city.value);
}

// A whole number from 1 to `most` (digits only), `fallback` when the parameter is absent, or
// nullopt when it is anything else.
std::optional<std::size_t> CountParameter(std::string_view query, std::string_view name,
                                          std::size_t fallback, std::size_t most) {
  const FormValue value = FindFormValue(query, name);
  if (value.status == FormValue::Status::Missing) return fallback;
  const std::string& text = value.value;
  if (value.status == FormValue::Status::Malformed || text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t count = std::stoul(text);
  if (count < 1 || count > most) return std::nullopt;
  return count;
}

std::optional<ReplyFormat> FormatParameter(std::string_view query) {
  const FormValue value = FindFormValue(query, "format");
  if (value.status == FormValue::Status::Missing || value.value == "json") return ReplyFormat::Json;
  if (value.status == FormValue::Status::Found && value.value == "csv") return ReplyFormat::Csv;
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> Request::HeaderValues(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [field, value] : headers) {
    if (SameName(field, name)) values.push_back(value);
  }
  return values;
}

Routes::Routes(const DataSource& data, ServiceSettings settings)
    : data_(data), settings_(std::move(settings)) {}

Reply Routes::Answer(const Request& request) const {
  if (auto refusal = CheckHeadSize(request)) return std::move(*refusal);
  if (request.method != "GET" && request.method != "HEAD") {
    Reply reply = Make(405, kText, "method not allowed\n");
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  try {
    return Dispatch(request);
  } catch (const std::exception&) {
    // A failing route answers 500 without passing its message on.
    return Make(500, kText, "internal error\n");
  }
}

Reply Routes::Dispatch(const Request& request) const {
  const std::string_view query = QueryOf(request.target);
  if (request.path == "/healthz") {
    return NotStored(
        Make(200, kJson, HealthReply(*data_.Current(), settings_.standard, data_.LastError())));
  }
  if (request.path == "/Data/IP/ip.asp") return NotStored(Address(request));

  // One data set for the reply and its validators, even when a reload lands meanwhile.
  const std::shared_ptr<const DataSet> current = data_.Current();
  Reply reply;
  if (request.path == "/microservice/aqi") {
    reply = Aqi(*current, query);
  } else if (request.path == "/") {
    reply = Update(query);
  } else if (request.path == "/api/v1/history" || request.path == "/api/v1/daily") {
    reply = History(*current, query, request.path == "/api/v1/daily");
  } else if (request.path == "/data/pm2.5/city") {
    reply = City(*current, query);
  } else if (request.path == "/data/pm2.5/") {
    reply = Make(200, kHtml, CityTablePage(*current, settings_.standard));
  } else {
    return Make(404, kText, "not found\n");
  }
  if (reply.status != 200) return NotStored(std::move(reply));
  return Cacheable(request, std::move(reply), current->loadedAt);
}

Reply Routes::Aqi(const DataSet& current, std::string_view query) const {
  const auto city = CityParameter(query);
  if (!city) {
    return Make(400, kJson, AqiErrorReply(AqiError::BadCity, "missing or malformed city"));
  }
  const CityReport* report = current.Find(*city);
  if (report == nullptr) {
    return Make(200, kJson, AqiErrorReply(AqiError::UnknownCity, "unknown city"));
  }
  if (!report->quality.aqi) {
    return Make(200, kJson, AqiErrorReply(AqiError::NoIndex, "no index for the latest hour"));
  }
  return Make(200, kJson, AqiReply(*report, current.Sample()));
}

Reply Routes::City(const DataSet& current, std::string_view query) const {
  const auto city = CityParameter(query);
  if (!city) {
    return Make(400, kHtml, NoCityPage(true));
  }
  const CityReport* report = current.Find(*city);
  if (report == nullptr) return Make(404, kHtml, NoCityPage(false));
  return Make(200, kHtml, CityPage(current, *report, settings_.standard));
}

Reply Routes::History(const DataSet& current, std::string_view query, bool daily) const {
  const auto city = CityParameter(query);
  if (!city) {
    return Make(400, kJson, ApiErrorReply("missing or malformed city"));
  }
  const std::string_view countName = daily ? "days" : "hours";
  const std::size_t most = daily ? kMaxDays : kMaxHours;
  const auto count = CountParameter(query, countName, daily ? kDefaultDays : kDefaultHours, most);
  if (!count) {
    return Make(400, kJson,
                ApiErrorReply(std::string(countName) + " must be a whole number from 1 to " +
                              std::to_string(most)));
  }
  const auto format = FormatParameter(query);
  if (!format) return Make(400, kJson, ApiErrorReply("format must be json or csv"));
  const CityReport* report = current.Find(*city);
  if (report == nullptr) return Make(404, kJson, ApiErrorReply("unknown city"));

  const BreakpointTable& table = BreakpointsOf(settings_.standard);
  const std::string body =
      daily ? DailyReply(*city, settings_.standard, DayHistory(current, *report, table, *count),
                         *format)
            : HistoryReply(*city, settings_.standard, HourHistory(current, *report, table, *count),
                           *format);
  return Make(200, *format == ReplyFormat::Csv ? kCsv : kJson, body);
}

Reply Routes::Update(std::string_view query) const {
  const FormValue qq = FindFormValue(query, "qq");
  if (qq.status == FormValue::Status::Malformed) {
    return Make(400, kHtml, "<!DOCTYPE html>\n<title>400</title>\n<p>qq 参数无法解码。</p>\n");
  }
  return Make(200, kHtml, UpdatePage(qq, settings_.latestVersion));
}

Reply Routes::Address(const Request& request) const {
  const auto values = request.HeaderValues("X-Forwarded-For");
  const std::vector<std::string> forwarded(values.begin(), values.end());
  return Make(200, kText, ClientAddress(request.peer, forwarded, settings_.trustedProxy));
}

}  // namespace hazeboard::service
