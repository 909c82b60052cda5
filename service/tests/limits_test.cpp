// The transport's limits: what one client address, one idle connection and one request head
// may hold.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "http/http_server.h"
#include "http/routes.h"
#include "http_client.h"
#include "raw_connection.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

// A complete minimal request head, ending with its blank line.
constexpr const char* kHealth = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class Limits : public ::testing::Test {
 protected:
  // Each test starts its own service on the sample data; subclasses pass other settings.
  explicit Limits(ServiceSettings settings = {})
      : service_(HAZEBOARD_SAMPLE_READINGS, std::move(settings)) {}

  // A connection from `source` that has been served once, so the server holds it.
  std::unique_ptr<RawConnection> ServedConnection(const std::string& source) {
    // Each 127.0.0.x source counts as a different client address.
    auto connection = std::make_unique<RawConnection>(service_.Port(), source);
    // The connection is kept open after its reply, so it keeps occupying one of its address's
    // slots.
    if (!connection->Send(kHealth) || connection->ReadReply(5s).empty()) return nullptr;
    return connection;
  }

  // True only when the server closes without sending a single byte, which is a refusal rather than
  // an error reply.
  bool RefusedAtOnce(const std::string& source) {
    RawConnection connection(service_.Port(), source);
    connection.Send(kHealth);
    const auto received = connection.ReadUntilClosed(5s);
    return received.closed && received.bytes.empty();
  }

  test::RunningService service_;
};

TEST_F(Limits, OneAddressGetsItsShareAndNoMore) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (unsigned i = 0; i < kMaxConnectionsPerAddress; ++i) {
    held.push_back(ServedConnection("127.0.0.7"));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
  EXPECT_TRUE(RefusedAtOnce("127.0.0.7"));

  // The fifth field of the request sets its source address.
  const auto other = test::Fetch(service_.Port(), {"/healthz", "GET", {}, "", "127.0.0.8"});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);

  // A closed connection frees its slot.
  held.pop_back();
  // The server sees the close asynchronously, so the test retries until a new connection from that
  // address is served.
  EXPECT_TRUE(test::WaitUntil([&] { return ServedConnection("127.0.0.7") != nullptr; }));
}

class TrustingLimits : public Limits {
 protected:
  TrustingLimits() : Limits({Standard::Hj633_2012, "1.0.20150424", "127.0.0.9"}) {}
};

TEST_F(TrustingLimits, TheTrustedProxyCarriesEveryClient) {
  std::vector<std::unique_ptr<RawConnection>> held;
  // The <= condition opens one connection more than the share allows.
  for (unsigned i = 0; i <= kMaxConnectionsPerAddress; ++i) {
    held.push_back(ServedConnection("127.0.0.9"));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
}

TEST_F(Limits, ClosesAConnectionThatSendsNothing) {
  RawConnection silent(service_.Port(), "127.0.0.10");
  // Waits the idle timeout plus a five-second margin for the server to close.
  const auto received = silent.ReadUntilClosed(std::chrono::seconds{kIdleTimeoutSeconds + 5});
  EXPECT_TRUE(received.closed);
  EXPECT_TRUE(received.bytes.empty());
}

TEST_F(Limits, DropsASmallBodyAndClosesOnALargeOne) {
  const auto withBody = [](std::size_t bytes) {
    return "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(bytes) +
           "\r\n\r\n" + std::string(bytes, 'b');
  };
  RawConnection small(service_.Port(), "127.0.0.15");
  // A body of exactly kMaxBodyBytes is read past and answered with 200.
  ASSERT_TRUE(small.Send(withBody(kMaxBodyBytes)));
  EXPECT_TRUE(small.ReadReply(5s).starts_with("HTTP/1.1 200 "));

  RawConnection large(service_.Port(), "127.0.0.15");
  // Send's result is not checked, since the server may close while the oversized body is still
  // being sent.
  large.Send(withBody(kMaxBodyBytes + 1));
  const auto received = large.ReadUntilClosed(5s);
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes.find("HTTP/1.1 200 "), std::string::npos);
}

struct HeadCase {
  const char* name;
  std::string request;
  std::string statusLine;  // of a refusal, which also closes the connection; "" when served

  // Lets gtest print a case by its name.
  friend void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }
};

class HeadLimits : public Limits, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadLimits, RefuseAnOversizedHeadAndClose) {
  RawConnection connection(service_.Port(), "127.0.0.11");
  ASSERT_TRUE(connection.Send(GetParam().request));
  if (GetParam().statusLine.empty()) {
    EXPECT_TRUE(connection.ReadReply(5s).starts_with("HTTP/1.1 200 "));
    return;
  }
  const auto received = connection.ReadUntilClosed(5s);
  EXPECT_TRUE(received.closed);
  EXPECT_TRUE(received.bytes.starts_with(GetParam().statusLine)) << received.bytes.substr(0, 80);
}

// The fixed text around the value takes about 60 bytes, so kMaxRequestHeadBytes - 200 stays under
// the limit, while a value of kMaxRequestHeadBytes alone goes past it.
std::string WithField(std::size_t valueBytes) {
  return "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(valueBytes, 'a') +
         "\r\n\r\n";
}

// Host counts as the first field, so count 3 gives Host, X-Field-1 and X-Field-2.
std::string WithFields(std::size_t count) {
  std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (std::size_t i = 1; i < count; ++i) request += "X-Field-" + std::to_string(i) + ": x\r\n";
  return request + "\r\n";
}

// An oversized target gets 414, while an oversized field gets 431.
std::string WithTarget(std::size_t queryBytes) {
  return "GET /healthz?" + std::string(queryBytes, 'q') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Each case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HeadLimits,
    ::testing::Values(
        HeadCase{"JustUnderTheLimit", WithField(kMaxRequestHeadBytes - 200), ""},
        HeadCase{"FieldOverTheLimit", WithField(kMaxRequestHeadBytes), "HTTP/1.1 431 "},
        HeadCase{"FieldFarOverTheLimit", WithField(kMaxRequestHeadBytes * 8), "HTTP/1.1 431 "},
        HeadCase{"AllowedFieldCount", WithFields(kMaxHeaderFields), ""},
        HeadCase{"TooManyFields", WithFields(kMaxHeaderFields + 1), "HTTP/1.1 431 "},
        HeadCase{"TargetOverTheLimit", WithTarget(kMaxRequestHeadBytes), "HTTP/1.1 414 "},
        HeadCase{"TargetFarOverTheLimit", WithTarget(kMaxRequestHeadBytes * 8), "HTTP/1.1 414 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hazeboard::service
