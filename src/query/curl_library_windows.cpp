#include "query/curl_library.h"

#include <string>

#include "query/http_fetch.h"

namespace hazeboard {
namespace {

// Windows links libcurl.dll, built for plain HTTP only, directly.
class CurlLibrary final {
 public:
  CurlLibrary() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw FetchError("the HTTP library could not be initialised");
    }
  }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
  ~CurlLibrary() { curl_global_cleanup(); }

  const CurlFunctions& Functions() const { return functions_; }

 private:
  const CurlFunctions functions_{&curl_easy_init,    &curl_easy_cleanup,  &curl_easy_setopt,
                                 &curl_easy_perform, &curl_easy_getinfo,  &curl_easy_strerror,
                                 &curl_slist_append, &curl_slist_free_all};
};

}  // namespace
}  // namespace hazeboard

namespace hazeboard {

const CurlFunctions& Curl() {
  // A constructor that throws leaves it unmade, so a later fetch tries again.
  static const CurlLibrary library;
  return library.Functions();
}

}  // namespace hazeboard
