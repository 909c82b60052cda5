#pragma once

#include <curl/curl.h>

namespace hazeboard {

// The libcurl functions the fetch calls.
struct CurlFunctions {
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// libcurl, initialised once for the process. On Linux it is loaded by its soname on the first
// call instead of being linked: it and the libraries it needs would otherwise be mapped and
// relocated before the window shows, though nothing uses them until the first fetch.
// Throws FetchError when it cannot be loaded or initialised; the next call tries again.
const CurlFunctions& Curl();

}  // namespace hazeboard
