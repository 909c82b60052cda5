// A machine without a usable libcurl: this program's own dlopen, which the fetch's call binds
// to ahead of the C library's, refuses libcurl, first as a missing file, then as a library
// without curl's functions. Either way a fetch fails like any network error and the query
// ends silently with the waiting text; nothing crashes, nothing is printed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

#include "publisher/lookup_command.h"
#include "query/http_fetch.h"
#include "query/query_command.h"
#include "support/fake_windows.h"
#include "support/loopback_server.h"

namespace {

enum class Refusal { Missing, WithoutFunctions };
std::atomic<Refusal> refusal{Refusal::Missing};

}  // namespace

extern "C" void* dlopen(const char* file, int flags) noexcept {
  using Open = void* (*)(const char*, int);
  static const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (file != nullptr && std::string_view(file).starts_with("libcurl")) {
    if (refusal == Refusal::Missing) return nullptr;
    file = nullptr;  // the program itself, which holds no curl function
  }
  return open(file, flags);
}

namespace hazeboard {
namespace {

TEST(WithoutLibcurl, AFetchFailsAndTheQueryEndsSilently) {
  test::LoopbackServer server({{test::HttpReply("200 OK", "", "{}")}});
  for (const Refusal kind : {Refusal::Missing, Refusal::WithoutFunctions}) {
    refusal = kind;
    const auto name = kind == Refusal::Missing ? "missing" : "without functions";
    // The client is made outside the lookup's catch-all: only its request may fail.
    HttpClient client("TestAgent/1.0");
    EXPECT_THROW(client.Get("http://" + server.Host() + "/"), FetchError) << name;

    test::FakeQueryWindow window;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    RunQueryCommand(window, server.Host());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
    EXPECT_EQ(window.area, u"请稍候...") << name;
    EXPECT_TRUE(window.messages.empty()) << name;

    test::FakeCityBox box;
    EXPECT_NO_THROW(RunLookupCommand(box, server.Host(), [] { return LocalTime{}; })) << name;
    EXPECT_EQ(box.changes, 0) << name;
  }
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace hazeboard
