#include "http/http_service.h"

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/client_address.h"
#include "pages/json_replies.h"
#include "pages/pages.h"
#include "text/form_value.h"

namespace hazeboard::service {
namespace {

constexpr std::size_t kWorkerThreads = 8;
constexpr std::size_t kMaxBodyBytes = 8 * 1024;  // no route takes a body
constexpr std::size_t kMaxHeaderFields = 64;     // line lengths are capped by the library
constexpr time_t kSocketTimeoutSeconds = 5;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";

std::string_view QueryOf(const httplib::Request& request) {
  const std::string_view target = request.target;
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

void SetNoStore(httplib::Response& response) { response.set_header("Cache-Control", "no-store"); }

}  // namespace

struct HttpService::Routes {
  Routes(const DataSource& source, ServiceSettings settings)
      : data(source), settings(std::move(settings)) {}

  void Dispatch(const httplib::Request& request, httplib::Response& response) const {
    const std::string& path = request.path;
    if (path == "/microservice/aqi") {
      Aqi(request, response);
    } else if (path == "/") {
      Update(request, response);
    } else if (path == "/data/pm2.5/") {
      response.set_content(CityTablePage(*data.Current(), settings.standard), kHtml);
      SetNoStore(response);
    } else if (path == "/Data/IP/ip.asp") {
      Address(request, response);
    } else if (path == "/healthz") {
      response.set_content(HealthReply(*data.Current(), settings.standard, data.LastError()),
                           kJson);
      SetNoStore(response);
    } else {
      response.status = 404;
      response.set_content("not found\n", kText);
    }
  }

  void Aqi(const httplib::Request& request, httplib::Response& response) const {
    SetNoStore(response);
    const FormValue city = FindFormValue(QueryOf(request), "city");
    if (city.status != FormValue::Status::Found || city.value.empty()) {
      response.status = 400;
      response.set_content(AqiErrorReply(AqiError::BadCity, "missing or malformed city"), kJson);
      return;
    }
    const std::shared_ptr<const DataSet> current = data.Current();
    const CityReport* report = current->Find(city.value);
    if (report == nullptr) {
      response.set_content(AqiErrorReply(AqiError::UnknownCity, "unknown city"), kJson);
    } else if (!report->quality.aqi) {
      response.set_content(AqiErrorReply(AqiError::NoIndex, "no index for the latest hour"), kJson);
    } else {
      response.set_content(AqiReply(*report), kJson);
    }
  }

  void Update(const httplib::Request& request, httplib::Response& response) const {
    const FormValue qq = FindFormValue(QueryOf(request), "qq");
    if (qq.status == FormValue::Status::Malformed) {
      response.status = 400;
      response.set_content("<!DOCTYPE html>\n<title>400</title>\n<p>qq 参数无法解码。</p>\n",
                           kHtml);
      return;
    }
    response.set_content(UpdatePage(qq, settings.latestVersion), kHtml);
  }

  void Address(const httplib::Request& request, httplib::Response& response) const {
    std::vector<std::string> forwarded;
    const std::size_t count = request.get_header_value_count("X-Forwarded-For");
    for (std::size_t i = 0; i < count; ++i) {
      forwarded.push_back(request.get_header_value("X-Forwarded-For", i));
    }
    response.set_content(ClientAddress(request.remote_addr, forwarded, settings.trustedProxy),
                         kText);
    SetNoStore(response);
  }

  const DataSource& data;
  const ServiceSettings settings;
  httplib::Server server;
  std::atomic<bool> running{false};  // inside Run()
  std::atomic<bool> stopping{false};
};

HttpService::HttpService(const DataSource& data, ServiceSettings settings)
    : routes_(std::make_unique<Routes>(data, std::move(settings))) {
  httplib::Server& server = routes_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_read_timeout(kSocketTimeoutSeconds);
  server.set_write_timeout(kSocketTimeoutSeconds);
  // The library's default also sets SO_REUSEPORT, which lets a second service bind the same
  // port unnoticed; address reuse alone only skips the TIME_WAIT delay.
  server.set_socket_options([](::socket_t socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });

  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.headers.size() <= kMaxHeaderFields)
      return httplib::Server::HandlerResponse::Unhandled;
    response.status = 431;
    response.set_content("too many header fields\n", kText);
    return httplib::Server::HandlerResponse::Handled;
  });
  // A failing handler answers 500 without passing its message on.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("internal error\n", kText);
      });

  const Routes& routes = *routes_;
  // HEAD takes the GET route; the library leaves the body out.
  server.Get(".*", [&routes](const httplib::Request& request, httplib::Response& response) {
    routes.Dispatch(request, response);
  });
  const auto refuse = [](const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("method not allowed\n", kText);
  };
  server.Post(".*", refuse);
  server.Put(".*", refuse);
  server.Patch(".*", refuse);
  server.Delete(".*", refuse);
  server.Options(".*", refuse);
}

HttpService::~HttpService() = default;

std::optional<int> HttpService::Bind(const std::string& host, int port) {
  httplib::Server& server = routes_->server;
  if (port == 0) {
    const int chosen = server.bind_to_any_port(host);
    if (chosen < 0) return std::nullopt;
    return chosen;
  }
  if (!server.bind_to_port(host, port)) return std::nullopt;
  return port;
}

bool HttpService::Run() {
  routes_->running = true;
  const bool served = routes_->stopping || routes_->server.listen_after_bind();
  routes_->running = false;
  return served;
}

void HttpService::Stop() {
  // The library ignores a stop before its accept loop runs, so wait for the loop; a Run()
  // that has not got that far yet sees `stopping` instead.
  routes_->stopping = true;
  while (routes_->running && !routes_->server.is_running()) std::this_thread::yield();
  routes_->server.stop();
}

}  // namespace hazeboard::service
