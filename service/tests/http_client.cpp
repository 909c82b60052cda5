#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace hazeboard::service::test {
namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The four-iterator std::equal returns false when the lengths differ. Converting to unsigned char
// keeps tolower defined for bytes above 127.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Returning size * count tells libcurl every byte was taken; any other count aborts the transfer.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<HttpReply*>(reply)->body.append(data, size * count);
  return size * count;
}

// Called once per header line, including the status line and the blank line that ends the head.
std::size_t KeepHeader(char* data, std::size_t size, std::size_t count, void* reply) {
  auto& headers = static_cast<HttpReply*>(reply)->headers;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) headers.clear();  // a new head, after an interim reply
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

}  // namespace

// Returns the first match in arrival order.
std::optional<std::string> HttpReply::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (SameName(field, name)) return value;
  }
  return std::nullopt;
}

std::optional<HttpReply> Fetch(int port, const HttpRequest& request) {
  const std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
  if (!curl) return std::nullopt;
  HttpReply reply;
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  std::unique_ptr<curl_slist, ListFree> headers;
  for (const std::string& header : request.headers) {
    // release hands the current list to curl_slist_append, and reset takes ownership of the list
    // it returns.
    headers.reset(curl_slist_append(headers.release(), header.c_str()));
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // The target replaces the URL's path verbatim, so malformed or oversized targets reach the
  // server unchanged.
  curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, request.target.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 5000L);
  // Keeps libcurl from using signals for its timeout, since tests call this from several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy stops libcurl from using proxy settings from the environment.
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &KeepHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply);
  // The "host!" prefix makes libcurl treat the text as an address to bind, not an interface name.
  const std::string source = "host!" + request.sourceAddress;
  if (!request.sourceAddress.empty()) curl_easy_setopt(handle, CURLOPT_INTERFACE, source.c_str());
  if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.body.empty()) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  // Any transport failure, including the 5000 ms timeout, discards what was received and returns
  // nullopt.
  if (curl_easy_perform(handle) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  return reply;
}

}  // namespace hazeboard::service::test
