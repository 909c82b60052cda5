#pragma once

#include <curl/curl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hazeboard::bench {

// The least GETs take with libcurl: one handle kept from one GET to the next, the address, the
// body kept, and, as the query does, the address resolved and a connection made anew for each
// GET. `headers` are request header lines sent besides curl's own. libcurl is initialised by
// the caller.
class BareCurlClient final {
 public:
  explicit BareCurlClient(const std::vector<std::string>& headers = {}) {
    for (const std::string& header : headers) {
      curl_slist* extended = curl_slist_append(headers_.get(), header.c_str());
      if (extended == nullptr) throw std::bad_alloc();
      static_cast<void>(headers_.release());
      headers_.reset(extended);
    }
    const curl_write_callback write = [](char* data, size_t size, size_t count, void* target) {
      static_cast<std::string*>(target)->append(data, size * count);
      return size * count;
    };
    curl_easy_setopt(easy_.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_.get(), CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy_.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, write);
  }

  CURLcode Get(const std::string& address, std::string& body) {
    curl_easy_setopt(easy_.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, static_cast<void*>(&body));
    return curl_easy_perform(easy_.get());
  }

 private:
  // The list outlives the handle that points at it.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_{nullptr,
                                                                       &curl_slist_free_all};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{curl_easy_init(), &curl_easy_cleanup};
};

}  // namespace hazeboard::bench
