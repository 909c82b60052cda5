#include "query/http_fetch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/scoped_environment.h"

namespace hazeboard {
namespace {

using test::HttpReply;
using test::LoopbackServer;
using test::ScriptedReply;

constexpr const char* kAgent = "TestAgent/1.0";

struct FetchCase {
  const char* name;
  std::string reply;
  ScriptedReply::Close close = ScriptedReply::Close::Orderly;
  std::optional<HttpReplyBody> expected;  // nullopt: the fetch must fail

  friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }
};

FetchCase Fails(const char* name, std::string reply,
                ScriptedReply::Close close = ScriptedReply::Close::Orderly) {
  return {name, std::move(reply), close, std::nullopt};
}

class HttpFetchTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(HttpFetchTest, FollowsTheFailureRules) {
  const ScriptedReply reply{GetParam().reply, GetParam().close};
  if (test::ResetGoesUnseen(reply)) GTEST_SKIP() << test::kResetUnseen;
  LoopbackServer server({reply});
  HttpClient client(kAgent);
  const std::string address = "http://" + server.Host() + "/x";
  if (GetParam().expected) {
    const HttpReplyBody body = client.Get(address);
    EXPECT_EQ(body.bytes, GetParam().expected->bytes);
    EXPECT_EQ(body.contentType, GetParam().expected->contentType);
  } else {
    EXPECT_THROW(client.Get(address), FetchError);
  }
  EXPECT_EQ(server.ConnectionCount(), 1u) << "no retry, no redirect followed";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpFetchTest,
    ::testing::Values(
        FetchCase{"Ok", HttpReply("200 OK", "Content-Type: text/plain\r\n", "hi"),
                  ScriptedReply::Close::Orderly, HttpReplyBody{"hi", "text/plain"}},
        FetchCase{"NoContentType", HttpReply("200 OK", "", "hi"), ScriptedReply::Close::Orderly,
                  HttpReplyBody{"hi", ""}},
        FetchCase{"ContentTypeKeptRaw",
                  HttpReply("200 OK", "Content-Type:   text/html; charset=\"GBK\"  \r\n", ""),
                  ScriptedReply::Close::Orderly, HttpReplyBody{"", "text/html; charset=\"GBK\""}},
        FetchCase{"OtherSuccessStatus", HttpReply("203 Whatever", "", "x"),
                  ScriptedReply::Close::Orderly, HttpReplyBody{"x", ""}},
        FetchCase{"StatusWithoutReason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx",
                  ScriptedReply::Close::Orderly, HttpReplyBody{"x", ""}},
        FetchCase{
            "Chunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
            ScriptedReply::Close::Orderly, HttpReplyBody{"abcd", ""}},
        FetchCase{"BodyUntilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it",
                  ScriptedReply::Close::Orderly, HttpReplyBody{"all of it", ""}},
        FetchCase{"TruncatedThenOrderlyClose",
                  "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
                  ScriptedReply::Close::Orderly, HttpReplyBody{"partial", ""}},
        // The declared length only sizes the buffer; a claim of 100 GB must not fail the fetch.
        FetchCase{"HugeDeclaredLengthThenOrderlyClose",
                  "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\npartial",
                  ScriptedReply::Close::Orderly, HttpReplyBody{"partial", ""}},
        Fails("Redirect", HttpReply("302 Found", "Location: http://127.0.0.1:1/elsewhere\r\n", "")),
        Fails("NotFound", HttpReply("404 Not Found", "", "missing")),
        Fails("ServerError", HttpReply("500 Internal Server Error", "", "")),
        FetchCase{"InterimBeforeFinal",
                  "HTTP/1.1 100 Continue\r\n\r\n" + HttpReply("200 OK", "", "ok"),
                  ScriptedReply::Close::Orderly, HttpReplyBody{"ok", ""}},
        Fails("ResetBeforeHeaders", "", ScriptedReply::Close::Reset),
        Fails("ResetInBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
              ScriptedReply::Close::Reset),
        Fails("BrokenChunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc"),
        Fails("Http09", "just some bytes\r\n"), Fails("ClosedWithoutReply", "")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpFetch, SendsExactlyTheStandardRequestHead) {
  LoopbackServer server({{HttpReply("200 OK", "", "")}});
  HttpClient(kAgent).Get("http://" + server.Host() + "/a/b?c=%E5+d");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /a/b?c=%E5+d HTTP/1.1\r\n"
            "Host: " +
                server.Host() +
                "\r\n"
                "User-Agent: TestAgent/1.0\r\n"
                "Connection: keep-alive\r\n"
                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                "Accept-Encoding: identity\r\n"
                "\r\n");
}

TEST(HttpFetch, RefusedConnectionFails) {
  EXPECT_THROW(HttpClient(kAgent).Get("http://" + test::ClosedPortHost() + "/"), FetchError);
}

TEST(HttpFetch, OnlyPlainHttpIsSpoken) {
  for (const char* address :
       {"https://127.0.0.1:1/", "file:///etc/hostname", "ftp://127.0.0.1:1/"}) {
    SCOPED_TRACE(address);
    EXPECT_THROW(HttpClient(kAgent).Get(address), FetchError);
  }
}

// A proxy named in the environment would swallow the request; the client must go direct.
TEST(HttpFetch, IgnoresProxyEnvironment) {
  const std::string closed = "http://" + test::ClosedPortHost();
  // Locals, so they are put back in reverse order: Windows' names ignore case, so
  // http_proxy and HTTP_PROXY are one variable there.
  const test::ScopedEnvironment http("http_proxy", closed);
  const test::ScopedEnvironment httpUpper("HTTP_PROXY", closed);
  const test::ScopedEnvironment all("ALL_PROXY", closed);
  const test::ScopedEnvironment allLower("all_proxy", closed);
  LoopbackServer server({{HttpReply("200 OK", "", "direct")}});
  std::string bytes;
  EXPECT_NO_THROW(bytes = HttpClient(kAgent).Get("http://" + server.Host() + "/").bytes);
  EXPECT_EQ(bytes, "direct");
}

}  // namespace
}  // namespace hazeboard
