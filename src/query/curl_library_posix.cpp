#include "query/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "query/http_fetch.h"

namespace hazeboard {
namespace {

constexpr const char* kSoname = HAZEBOARD_CURL_SONAME;

std::string LoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// The library stays mapped until the process ends: what it and its TLS and compression
// libraries hold, and the exit handlers they registered, must outlive every static.
class CurlLibrary final {
 public:
  CurlLibrary() : library_(dlopen(kSoname, RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) {
      throw FetchError(std::string("cannot load ") + kSoname + ": " + LoaderError());
    }
    decltype(&curl_global_init) globalInit = nullptr;
    Resolve(globalInit, "curl_global_init");
    Resolve(globalCleanup_, "curl_global_cleanup");
    Resolve(functions_.easyInit, "curl_easy_init");
    Resolve(functions_.easyCleanup, "curl_easy_cleanup");
    Resolve(functions_.easySetopt, "curl_easy_setopt");
    Resolve(functions_.easyPerform, "curl_easy_perform");
    Resolve(functions_.easyGetinfo, "curl_easy_getinfo");
    Resolve(functions_.easyStrerror, "curl_easy_strerror");
    Resolve(functions_.slistAppend, "curl_slist_append");
    Resolve(functions_.slistFreeAll, "curl_slist_free_all");
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw FetchError("the HTTP library could not be initialised");
    }
  }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
  ~CurlLibrary() { globalCleanup_(); }

  const CurlFunctions& Functions() const { return functions_; }

 private:
  template <typename Function>
  void Resolve(Function& function, const char* name) {
    void* symbol = dlsym(library_, name);
    if (symbol == nullptr) {
      throw FetchError(std::string(kSoname) + " has no " + name + ": " + LoaderError());
    }
    function = reinterpret_cast<Function>(symbol);
  }

  void* library_;
  decltype(&curl_global_cleanup) globalCleanup_ = nullptr;
  CurlFunctions functions_;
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
