#include "http/routes.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "history/rated_history.h"
#include "http/cache_validators.h"
#include "http/client_address.h"
#include "http/data_health.h"
#include "pages/city_page.h"
#include "pages/history_replies.h"
#include "pages/json_replies.h"
#include "pages/map_page.h"
#include "pages/pages.h"
#include "pages/station_pages.h"
#include "pages/station_replies.h"
#include "readings/station_set.h"
#include "text/form_value.h"

namespace hazeboard::service {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kMetrics = "text/plain; version=0.0.4; charset=utf-8";

// What /api/v1/history and /api/v1/daily give without `hours` or `days`, and the most they give.
constexpr std::size_t kDefaultHours = 72;
constexpr std::size_t kMaxHours = 720;
constexpr std::size_t kDefaultDays = 30;
constexpr std::size_t kMaxDays = 400;

// Replies change only when the data is reloaded, which a feed does at most hourly; a minute
// lets a cache in front answer almost every query and still show a new hour soon.
constexpr const char* kCacheable = "public, max-age=60";
// Before any data is loaded: the feed's first file is usually a run of the hourly job away, and
// a client asking again within a minute costs nothing.
constexpr const char* kRetryAfterSeconds = "60";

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
  return Reply{status, {{"Content-Type", contentType}}, std::move(body), {}};
}

// The key's part for a page that marks old station hours: the page is made again when the
// mark moves, hourly at most.
std::string MarkKey(const StaleMark& stale) {
  return std::to_string(stale.before.time_since_epoch().count()) + ":";
}

// A 200 of a page made once per data set.
Reply Made(const char* contentType, const std::shared_ptr<const MadePage>& page) {
  Reply reply{200, {{"Content-Type", contentType}}, {}, {}};
  reply.made = std::shared_ptr<const std::string>(page, &page->body);
  return reply;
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

// Why the request's Host fields make it one to refuse, or nullopt when they do not: an
// HTTP/1.1 request must carry exactly one, and no request two (RFC 9112, 3.2).
std::optional<std::string> HostFault(const Request& request) {
  const std::size_t hosts = request.HeaderValues("Host").size();
  if (hosts > 1) return "more than one Host field\n";
  if (hosts == 0 && request.version != "HTTP/1.0") return "no Host field\n";
  return std::nullopt;
}

RequestConditions ConditionsOf(const Request& request) {
  return {request.HeaderValues("If-Match"), request.HeaderValues("If-None-Match"),
          request.HeaderValues("If-Modified-Since"), request.HeaderValues("If-Unmodified-Since")};
}

// What the request's conditions make of a 200 with these validators: a 412 when they fail, the
// 200 emptied into a 304 when the client's copy is this one (its validators and caching rules
// are added after), else the 200.
Reply Conditioned(const Request& request, Reply reply, const ReplyValidators& validators,
                  std::chrono::system_clock::time_point now) {
  switch (EvaluateConditions(ConditionsOf(request), validators, now)) {
    case ConditionVerdict::PreconditionFailed:
      return Make(412, kText, "precondition failed\n");
    case ConditionVerdict::NotModified:
      reply.status = 304;
      reply.headers.clear();
      reply.body.clear();
      reply.made.reset();
      break;
    case ConditionVerdict::Send:
      break;
  }
  return reply;
}

// Adds the validators and caching rules to a 200 after its conditions. `lastChange` gives
// Last-Modified: the data's load, or a later time at which the reply's content moved with the
// clock (a station turning old); the clock's time of the reply caps it (RFC 9110, 8.8.2.1).
// There is none before any data.
Reply Cacheable(const Request& request, Reply reply, const DataSet& data,
                std::chrono::system_clock::time_point lastChange,
                std::optional<std::string> madeEtag = std::nullopt) {
  std::string etag = madeEtag ? std::move(*madeEtag) : StrongEtag(reply.body);
  const auto now = std::chrono::system_clock::now();
  // Only the load's own second can be shared with the load before it.
  const bool secondShared = data.secondShared && lastChange == data.loadedAt;
  reply = Conditioned(request, std::move(reply), {etag, lastChange, secondShared}, now);
  if (reply.status == 412) return NotStored(std::move(reply));
  reply.headers.emplace_back("Cache-Control", kCacheable);
  if (data.loadedAt != std::chrono::system_clock::time_point{}) {
    reply.headers.emplace_back("Last-Modified", HttpDate(std::min(lastChange, now)));
  }
  reply.headers.emplace_back("ETag", std::move(etag));
  return reply;
}

// A reply no cache keeps: without validators of its own, only "*" meets an If-Match.
Reply Uncached(const Request& request, Reply reply) {
  if (reply.status == 200) {
    reply = Conditioned(request, std::move(reply), {}, std::chrono::system_clock::now());
  }
  return NotStored(std::move(reply));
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

// An authority as compared: the host in lower case (an address literal in its canonical
// text), and the port unless it is the default one.
std::string ComparableAuthority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  const bool bracketed = host.starts_with('[');
  const std::size_t hostEnd = bracketed ? host.find(']') : host.rfind(':');
  if (hostEnd != std::string_view::npos) {
    host = authority.substr(0, bracketed ? hostEnd + 1 : hostEnd);
    port = authority.substr(host.size());
    if (port.starts_with(':')) port.remove_prefix(1);
  }
  std::string out;
  const std::string_view literal = bracketed ? host.substr(1, host.size() - 2) : host;
  if (const auto address = CanonicalAddress(literal)) {
    out = address->find(':') != std::string::npos ? "[" + *address + "]" : *address;
  } else {
    for (const char c : host) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  if (!port.empty() && port != "80") out += ":" + std::string(port);
  return out;
}

// The path of the target: as it is in origin-form; in absolute-form (http://host/path, as a
// proxy sends it) only when the authority names this server, as the Host the client sent or
// as the address the connection came to (RFC 9112, 3.2.2). nullopt for any other server.
std::optional<std::string_view> OriginPath(const Request& request) {
  constexpr std::string_view kScheme = "http://";
  const std::string_view path = request.path;
  if (path.size() < kScheme.size() || !SameName(path.substr(0, kScheme.size()), kScheme)) {
    return path;
  }
  const std::string_view rest =
      request.target.substr(std::min(kScheme.size(), request.target.size()));
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return std::nullopt;
  const std::string named = ComparableAuthority(authority);
  const auto hosts = request.HeaderValues("Host");
  const bool ours = (hosts.size() == 1 && ComparableAuthority(hosts.front()) == named) ||
                    (!request.local.empty() && ComparableAuthority(request.local) == named);
  if (!ours) return std::nullopt;
  const std::size_t slash = path.find('/', kScheme.size());
  return slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
}

// Whether the target's path, as sent, holds an encoded NUL: the decoded path would end there,
// and "/healthz%00junk" would be taken for "/healthz".
bool HasEncodedNul(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  return path.find("%00") != std::string_view::npos;
}

// The route's name in the metrics: a fixed few, whatever paths are asked for.
std::string_view RouteName(std::string_view path) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kRoutes{{
      {"/microservice/aqi", "aqi"},
      {"/", "update"},
      {"/data/pm2.5/", "ranking"},
      {"/data/pm2.5/city", "city"},
      {"/api/v1/history", "history"},
      {"/api/v1/daily", "daily"},
      {"/api/v1/stations", "stations"},
      {"/data/pm2.5/station", "station"},
      {"/data/pm2.5/map", "map"},
      {"/Data/IP/ip.asp", "address"},
      {"/healthz", "healthz"},
      {"/livez", "livez"},
      {"/metrics", "metrics"},
  }};
  for (const auto& [known, name] : kRoutes) {
    if (known == path) return name;
  }
  return "other";
}

// The answer of a data route before any file could be used: not a wrong "unknown city" that
// a cache would keep, but a refusal that sends a load balancer elsewhere.
constexpr std::string_view kNoData = "no readings loaded yet";

std::string NoDataPage() {
  return "<!DOCTYPE html>\n<title>503</title>\n<p>暂无数据，请稍后再试。</p>\n";
}

Reply NoDataYet(const char* contentType, std::string body) {
  Reply reply = Make(503, contentType, std::move(body));
  reply.headers.emplace_back("Retry-After", kRetryAfterSeconds);
  return reply;
}

}  // namespace

std::vector<std::string_view> Request::HeaderValues(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [field, value] : headers) {
    if (SameName(field, name)) values.push_back(value);
  }
  return values;
}

Routes::Routes(const DataSource& data, ServiceSettings settings, const Feed* feed)
    : data_(data), settings_(std::move(settings)), feed_(feed) {}

Reply Routes::Answer(const Request& request) const {
  const auto started = std::chrono::steady_clock::now();
  std::string_view route = "other";
  Reply reply = [&] {
    if (auto refusal = CheckHeadSize(request)) return std::move(*refusal);
    if (request.method != "GET" && request.method != "HEAD") {
      Reply refused = Make(405, kText, "method not allowed\n");
      refused.headers.emplace_back("Allow", "GET, HEAD");
      return refused;
    }
    if (auto fault = HostFault(request)) return NotStored(Make(400, kText, std::move(*fault)));
    if (HasEncodedNul(request.target)) return NotStored(Make(400, kText, "bad request path\n"));
    const auto path = OriginPath(request);
    if (!path) return NotStored(Make(400, kText, "request target names another server\n"));
    try {
      return Dispatch(request, *path, route);
    } catch (const std::exception&) {
      // A failing route answers 500 without passing its message on.
      return Make(500, kText, "internal error\n");
    }
  }();
  metrics_.Record(route, reply.status, std::chrono::steady_clock::now() - started);
  return reply;
}

Reply Routes::Dispatch(const Request& request, std::string_view path,
                       std::string_view& route) const {
  route = RouteName(path);
  const std::string_view query = QueryOf(request.target);
  if (path == "/healthz" || path == "/livez") {
    const auto current = data_.Current();
    const Health health =
        HealthOf(*current, settings_.staleAfter, std::chrono::system_clock::now());
    const Health stations =
        StationHealthOf(*current, settings_.staleAfter, std::chrono::system_clock::now());
    const std::string body =
        HealthReply(*current, settings_.standard, data_.LastError(), HealthName(health),
                    HealthName(stations), feed_ ? FeedHealthJson(feed_->Status()) : "null");
    // Liveness asks only whether the process answers; readiness also whether it has good data.
    const bool ready = health == Health::Ok || path == "/livez";
    return Uncached(request, Make(ready ? 200 : 503, kJson, body));
  }
  if (path == "/metrics") {
    const auto current = data_.Current();
    std::string body =
        metrics_.Text() + DataMetrics(*current, data_.Stats(), std::chrono::system_clock::now());
    if (feed_) body += FeedMetrics(feed_->Status());
    return Uncached(request, Make(200, kMetrics, std::move(body)));
  }
  if (path == "/Data/IP/ip.asp") return Uncached(request, Address(request));

  // One data set for the reply and its validators, even when a reload lands meanwhile.
  const std::shared_ptr<const DataSet> current = data_.Current();
  // Each kind is "no data" on its own: station routes serve station files without city files.
  const bool data = current->Files() > 0;
  const bool stations = current->Stations().Loaded();
  // The replies that show stations mark their old hours, so they change when the mark moves.
  const StaleMark stale = StaleMarkAt(current->Stations().Hours(), settings_.staleAfter,
                                      std::chrono::system_clock::now());
  const auto markedAt = std::max(current->loadedAt, stale.since);
  auto lastChange = current->loadedAt;
  Reply reply;
  std::optional<std::string> madeEtag;
  if (path == "/") {
    reply = Update(query);
  } else if (path == "/microservice/aqi") {
    reply = data ? Aqi(*current, query) : NoDataYet(kJson, ApiErrorReply(kNoData));
  } else if (path == "/api/v1/history" || path == "/api/v1/daily") {
    const bool byStation = FindFormValue(query, "station").status != FormValue::Status::Missing;
    reply = (byStation ? stations : data) ? History(*current, query, path == "/api/v1/daily")
                                          : NoDataYet(kJson, ApiErrorReply(kNoData));
  } else if (path == "/data/pm2.5/city") {
    reply = data ? City(current, query, stale) : NoDataYet(kHtml, NoDataPage());
    lastChange = markedAt;
  } else if (path == "/data/pm2.5/") {
    if (!data) return NotStored(NoDataYet(kHtml, NoDataPage()));
    const auto page =
        rankingPage_.Get(current, [&] { return CityTablePage(*current, settings_.standard); });
    return Cacheable(request, Made(kHtml, page), *current, current->loadedAt, page->etag);
  } else if (path == "/api/v1/stations") {
    reply = stations ? Stations(current, query, stale, madeEtag)
                     : NoDataYet(kJson, ApiErrorReply(kNoData));
    lastChange = markedAt;
  } else if (path == "/data/pm2.5/station") {
    reply = stations ? StationPage(*current, query) : NoDataYet(kHtml, NoDataPage());
  } else if (path == "/data/pm2.5/map") {
    if (!stations) return NotStored(NoDataYet(kHtml, NoDataPage()));
    const auto page = mapPage_.Get(current, MarkKey(stale),
                                   [&] { return MapPage(*current, settings_.standard, stale); });
    return Cacheable(request, Made(kHtml, page), *current, markedAt, page->etag);
  } else {
    route = "other";
    return Make(404, kText, "not found\n");
  }
  if (reply.status != 200) return NotStored(std::move(reply));
  return Cacheable(request, std::move(reply), *current, lastChange, std::move(madeEtag));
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

Reply Routes::City(const std::shared_ptr<const DataSet>& current, std::string_view query,
                   const StaleMark& stale) const {
  const auto city = CityParameter(query);
  if (!city) {
    return Make(400, kHtml, NoCityPage(true));
  }
  const CityReport* report = current->Find(*city);
  if (report == nullptr) return Make(404, kHtml, NoCityPage(false));
  const auto stationTable = cityStations_.Get(current, MarkKey(stale) + *city, [&] {
    std::string table;
    AppendStationTable(table, *current, *city, stale);
    return table;
  });
  return Make(200, kHtml, CityPage(*current, *report, settings_.standard, stationTable->body));
}

Reply Routes::History(const DataSet& current, std::string_view query, bool daily) const {
  const FormValue station = FindFormValue(query, "station");
  const bool byStation = station.status != FormValue::Status::Missing;
  if (byStation && FindFormValue(query, "city").status != FormValue::Status::Missing) {
    return Make(400, kJson, ApiErrorReply("city and station cannot be given together"));
  }
  const auto city = byStation ? std::nullopt : CityParameter(query);
  if (!byStation && !city) {
    return Make(400, kJson, ApiErrorReply("missing or malformed city"));
  }
  if (byStation && (station.status == FormValue::Status::Malformed || station.value.empty())) {
    return Make(400, kJson, ApiErrorReply("missing or malformed station"));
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
  const Station* found = byStation ? current.Stations().Find(station.value) : nullptr;
  if (byStation && found == nullptr) return Make(404, kJson, ApiErrorReply("unknown station"));
  const CityReport* report = byStation ? found->report : current.Find(*city);
  if (!byStation && report == nullptr) return Make(404, kJson, ApiErrorReply("unknown city"));

  // A listed station without a held hour has an empty history.
  const DataSet& data = byStation ? current.Stations().Hours() : current;
  const ReplySubject subject = byStation ? StationSubject(*found) : CitySubject(*city);
  const BreakpointTable& table = BreakpointsOf(settings_.standard);
  std::string body;
  if (daily) {
    const auto days =
        report != nullptr ? DayHistory(data, *report, table, *count) : std::vector<RatedDay>{};
    body = DailyReply(subject, settings_.standard, days, *format);
  } else {
    const auto hours =
        report != nullptr ? HourHistory(data, *report, table, *count) : std::vector<RatedHour>{};
    body = HistoryReply(subject, settings_.standard, hours, *format);
  }
  return Make(200, *format == ReplyFormat::Csv ? kCsv : kJson, std::move(body));
}

Reply Routes::Stations(const std::shared_ptr<const DataSet>& current, std::string_view query,
                       const StaleMark& stale, std::optional<std::string>& etag) const {
  const auto format = FormatParameter(query);
  if (!format) return Make(400, kJson, ApiErrorReply("format must be json or csv"));
  const StationSet& stations = current->Stations();
  const bool every = FindFormValue(query, "city").status == FormValue::Status::Missing;
  const auto city = every ? std::optional<std::string>("") : CityParameter(query);
  if (!city) return Make(400, kJson, ApiErrorReply("missing or malformed city"));
  // A city the station list names is known even when no city file holds it.
  if (!every && current->Find(*city) == nullptr && !stations.NamesCity(*city)) {
    return Make(404, kJson, ApiErrorReply("unknown city"));
  }
  const bool csv = *format == ReplyFormat::Csv;
  const auto key = MarkKey(stale) + (csv ? "csv:" : "json:") + *city;
  const auto list = stationLists_.Get(current, key, [&] {
    std::vector<const Station*> chosen;
    if (every) {
      for (const Station& station : stations.All()) chosen.push_back(&station);
    } else {
      chosen = stations.OfCity(*city);
    }
    return StationsReply(chosen, settings_.standard, *format, stale);
  });
  etag = list->etag;
  return Made(csv ? kCsv : kJson, list);
}

Reply Routes::StationPage(const DataSet& current, std::string_view query) const {
  const FormValue code = FindFormValue(query, "code");
  if (code.status != FormValue::Status::Found || code.value.empty()) {
    return Make(400, kHtml, NoStationPage(true));
  }
  const Station* station = current.Stations().Find(code.value);
  if (station == nullptr) return Make(404, kHtml, NoStationPage(false));
  return Make(200, kHtml, StationPageOf(current, *station, settings_.standard));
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
