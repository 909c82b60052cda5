#include "archive_server.h"

#include <stdexcept>

#include "http_client.h"
#include "running_service.h"

namespace hazeboard::service::test {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string Config(const std::filesystem::path& work, int port, int tlsPort,
                   const std::optional<ArchiveServer::Tls>& tls) {
  const std::string w = work.string();
  const std::string www = (work / "www").string();
  std::string listen = "listen 127.0.0.1:" + std::to_string(port) + ";\n";
  if (tls) {
    listen += "listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl;\nssl_certificate " +
              tls->certificate.string() + ";\nssl_certificate_key " + tls->key.string() + ";\n";
  }
  return "pid " + w + "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n" +
         "log_format feed '$request_uri $status \"$http_if_modified_since\" "
         "\"$http_if_none_match\" \"$http_accept_encoding\" \"$http_user_agent\"';\n"
         "access_log " +
         w +
         "/access.log feed;\n"
         "client_body_temp_path " +
         w + "/body;\nproxy_temp_path " + w +
         "/proxy;\n"
         "fastcgi_temp_path " +
         w + "/fastcgi;\nuwsgi_temp_path " + w +
         "/uwsgi;\n"
         "scgi_temp_path " +
         w +
         "/scgi;\n"
         "server {\n" +
         listen + "root " + www +
         ";\n"
         "location /slow/ { alias " +
         www +
         "/ok/; limit_rate 500; }\n"
         "location /stall/ { alias " +
         www +
         "/ok/; limit_rate 5; }\n"
         "location /gzip/ { alias " +
         www +
         "/big/; gzip on; gzip_types *; "
         "gzip_min_length 0; gzip_comp_level 1; }\n"
         "location /html/ { default_type text/html; return 200 "
         "'<!DOCTYPE html><html><body><h1>503 Service Unavailable</h1></body></html>'; }\n"
         "location /redirect/ { return 302 file:///etc/passwd; }\n"
         "location = /ready { return 200 ready; }\n"
         "}\n}\n";
}

}  // namespace

bool ArchiveServer::Installed() { return std::filesystem::exists(kNginx); }

ArchiveServer::ArchiveServer(const std::filesystem::path& work, const std::optional<Tls>& tls)
    : www_(work / "www") {
  std::filesystem::create_directories(www_);
  // A port free a moment ago may be taken by the time nginx binds it: then it ends, and the
  // next try takes other ports.
  for (int attempt = 0; attempt < 5 && !nginx_; ++attempt) {
    port_ = FreeLoopbackPort();
    tlsPort_ = FreeLoopbackPort();
    WriteFile(work / "nginx.conf", Config(work, port_, tlsPort_, tls));
    nginx_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        kNginx, "-p", work.string(), "-c", (work / "nginx.conf").string(), "-e",
        (work / "error.log").string(), "-g", "daemon off; master_process off;"});
    const bool ready = WaitUntil([&] {
      const auto reply = Get(port_, "/ready");
      return (reply && reply->status == 200) || nginx_->Wait(std::chrono::milliseconds{0});
    });
    if (!ready || !Get(port_, "/ready")) nginx_.reset();
  }
  if (!nginx_)
    throw std::runtime_error("nginx did not start; see " + (work / "error.log").string());
}

std::string ArchiveServer::Address(std::string_view archive) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(archive);
}

std::string ArchiveServer::TlsAddress(std::string_view archive) const {
  return "https://127.0.0.1:" + std::to_string(tlsPort_) + "/" + std::string(archive);
}

}  // namespace hazeboard::service::test
