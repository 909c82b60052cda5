#include "query/http_fetch.h"

#include <algorithm>
#include <new>

#include "query/body_text.h"
#include "query/curl_library.h"

namespace hazeboard {
namespace {

// Made only once Curl() has loaded the library, so their calls always have it.
struct EasyDeleter {
  void operator()(CURL* easy) const { Curl().easyCleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl().slistFreeAll(list); }
};

using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// The User-Agent travels in the list rather than as CURLOPT_USERAGENT: curl would print that
// one twice over, and both put it right after Host, so the request head is the same.
SlistPtr StandardHeaders(const std::string& userAgent) {
  SlistPtr list;
  const std::string agent = "User-Agent: " + userAgent;
  for (const char* header :
       {agent.c_str(), "Connection: keep-alive",
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
        "Accept-Encoding: identity"}) {
    curl_slist* extended = Curl().slistAppend(list.get(), header);
    if (extended == nullptr) throw std::bad_alloc();
    static_cast<void>(list.release());
    list.reset(extended);
  }
  return list;
}

// Where the body goes, and the handle that knows its declared length.
struct BodySink {
  CURL* easy;
  std::string* bytes;
};

// Growing a large body by doubling would briefly hold it twice; a declared length is trusted
// up to a bound, since address space that is never written costs no memory.
constexpr curl_off_t kMaxReservation = curl_off_t{256} << 20;

void ReserveDeclaredLength(const BodySink& sink) {
  curl_off_t length = -1;
  if (Curl().easyGetinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0) {
    sink.bytes->reserve(static_cast<std::size_t>(std::min(length, kMaxReservation)));
  }
}

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  try {
    const BodySink& sink = *static_cast<const BodySink*>(target);
    if (sink.bytes->empty()) ReserveDeclaredLength(sink);
    sink.bytes->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;  // makes curl stop with a write error instead of letting the exception cross C
  }
}

}  // namespace

struct HttpClient::Handle {
  EasyPtr easy;
  SlistPtr headers;
  std::string userAgent;
  HttpLimits limits;
  BodySink sink{};
  char error[CURL_ERROR_SIZE] = {};

  // Everything but the address is set once, on the handle's first request.
  void Open() {
    const CurlFunctions& curl = Curl();
    EasyPtr made(curl.easyInit());
    if (!made) throw FetchError("cannot create an HTTP client");
    SlistPtr list = StandardHeaders(userAgent);
    CURL* handle = made.get();
    const auto set = [&](CURLoption option, auto value) {
      if (curl.easySetopt(handle, option, value) != CURLE_OK) {
        throw FetchError("the HTTP client refused an option");
      }
    };
    set(CURLOPT_ERRORBUFFER, error);
    set(CURLOPT_PROTOCOLS_STR, "http");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTPHEADER, list.get());
    // An empty proxy also keeps curl from taking one from http_proxy and friends.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    // Each request resolves the name and connects anew and closes its connection when done,
    // as a client made for it alone would.
    set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_WRITEFUNCTION, &AppendBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    sink.easy = handle;
    easy = std::move(made);
    headers = std::move(list);
  }
};

HttpClient::HttpClient(std::string userAgent, HttpLimits limits)
    : handle_(std::make_unique<Handle>()) {
  handle_->userAgent = std::move(userAgent);
  handle_->limits = limits;
}

HttpClient::~HttpClient() = default;

HttpReplyBody HttpClient::Get(const std::string& address) {
  // libcurl is loaded and its handle made at the first request, never when the client is
  // made: a missing libcurl then fails like the request, where callers swallow failures.
  if (!handle_->easy) handle_->Open();
  const CurlFunctions& curl = Curl();
  CURL* easy = handle_->easy.get();
  HttpReplyBody reply;
  handle_->error[0] = '\0';
  if (curl.easySetopt(easy, CURLOPT_URL, address.c_str()) != CURLE_OK) {
    throw FetchError("the HTTP client refused an option");
  }
  handle_->sink.bytes = &reply.bytes;
  const CURLcode result = curl.easyPerform(easy);
  handle_->sink.bytes = nullptr;
  if (result != CURLE_OK && result != CURLE_PARTIAL_FILE) {
    throw FetchError(handle_->error[0] != '\0' ? handle_->error : curl.easyStrerror(result));
  }
  long status = 0;
  curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    throw FetchError("HTTP status " + std::to_string(status));
  }
  const char* contentType = nullptr;
  if (curl.easyGetinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
      contentType != nullptr) {
    reply.contentType = contentType;
  }
  return reply;
}

std::u16string HttpClient::GetText(const std::string& address) {
  const HttpReplyBody reply = Get(address);
  return DecodeBody(reply.bytes, reply.contentType);
}

}  // namespace hazeboard
