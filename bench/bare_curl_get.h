#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace hazeboard::bench {

// The least a GET of `address` takes with libcurl: a fresh handle, the address, the body kept.
// libcurl is initialised by the caller.
inline CURLcode BareCurlGet(const std::string& address, std::string& body) {
  const auto keep = [](char* data, size_t size, size_t count, void* target) -> size_t {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  };
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  curl_write_callback write = keep;
  curl_easy_setopt(easy.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, static_cast<void*>(&body));
  return curl_easy_perform(easy.get());
}

}  // namespace hazeboard::bench
