// The feed's faults that only Linux can make: nginx killed mid-reply, and the service binary
// itself stopped by a signal, under a file size limit, and beside a second instance.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"
#include "feed_fixture.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The data directory holds older days at PM2.5 20 and the archive newer ones at 80, so a completed
// fetch would change the reply. A second service without a feed records that reply first.
TEST_F(FeedTest, CutReplyLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const test::RunningService plain(data_);
  const Before before = Served(plain);
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("slow")));
  ASSERT_TRUE(test::WaitUntil([&] { return !TemporaryFiles(data_).empty(); }, 30s));
  // Killing nginx only once a temporary file exists cuts the reply mid-transfer, not before it
  // starts.
  server_->Kill();
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_NE(fed.FeedNow().Of(FileKind::Cities).lastError.find("bytes remaining"), std::string::npos)
      << fed.FeedNow().Of(FileKind::Cities).lastError;
  ExpectUnchanged(fed, before);
}

// The service binary itself: what only a process shows.
class FeedProcess : public FeedTest {
 protected:
  // Index 4 of this vector is the data path, which RefusesADataPathItCannotWrite overwrites.
  std::vector<std::string> Command(std::string_view archive) const {
    return {HAZEBOARD_SERVICE_BINARY,
            "--listen",
            "127.0.0.1:0",
            "--data",
            data_.string(),
            "--feed",
            server_->Address(archive),
            "--feed-days",
            "0"};
  }
};

TEST_F(FeedProcess, StoppedMidTransferLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const std::string before = ReadFile(FileOf(data_, FileKind::Cities, Today()));
  test::ChildProcess service(Command("slow"));
  ASSERT_TRUE(test::ServicePort(service));
  // A temporary file shows the transfer has begun, so SIGTERM arrives mid-transfer.
  ASSERT_TRUE(test::WaitUntil([&] { return !TemporaryFiles(data_).empty(); }, 30s));
  service.Signal(SIGTERM);
  // The process must still exit with status 0 after SIGTERM, and remove its temporary file on the
  // way.
  EXPECT_EQ(service.Wait(30s), 0);
  EXPECT_EQ(ReadFile(FileOf(data_, FileKind::Cities, Today())), before);
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

// A full disk, as a file size limit on the service's process: every write past 1 KiB fails.
TEST_F(FeedProcess, FullDiskLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const std::string before = ReadFile(FileOf(data_, FileKind::Cities, Today()));
  std::vector<std::string> command = Command("ok");
  // prlimit runs the service under a 1024-byte file size limit. Every daily file is over a
  // kilobyte, so writing any of them fails.
  command.insert(command.begin(), {"/usr/bin/prlimit", "--fsize=1024"});
  test::ChildProcess service(command);
  const auto port = test::ServicePort(service);
  ASSERT_TRUE(port);
  std::string health;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const auto reply = test::Get(*port, "/healthz");
        health = reply ? reply->body : "";
        // A next_attempt value in /healthz means a round has ended and its error has been
        // recorded.
        return health.find("\"next_attempt\":\"") != std::string::npos;
      },
      60s));
  // The operating system's text for the failed write must reach /healthz.
  EXPECT_NE(health.find("File too large"), std::string::npos) << health;
  EXPECT_EQ(ReadFile(FileOf(data_, FileKind::Cities, Today())), before);
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

TEST_F(FeedProcess, RefusesADataPathItCannotWrite) {
  test::WriteFile(data_ / "readings.csv", CityDay(Today(), 20));
  std::vector<std::string> command = Command("ok");
  // A regular file replaces the data directory, so the feed has no directory to write into.
  command[4] = (data_ / "readings.csv").string();
  test::ChildProcess service(command);
  const auto line = service.ErrorLine(10s);
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("--feed needs a data directory the service may write"), std::string::npos)
      << *line;
  // The service must refuse to start and exit with status 2.
  EXPECT_EQ(service.Wait(10s), 2);
}

// In a fleet one instance feeds the shared directory and the others only read it: both serve
// the archive's new hour.
TEST_F(FeedProcess, OneFeedsAndAnotherReadsTheSameDirectory) {
  WriteDays(data_, 20, kOlderTime);
  // This instance has no --feed argument, so it only reads what the feeder writes.
  test::ChildProcess reader(
      {HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--data", data_.string()});
  const auto readerPort = test::ServicePort(reader);
  ASSERT_TRUE(readerPort);
  // This reply, from the older days, is the baseline both instances must move away from.
  const auto old = test::Get(*readerPort, std::string(kBeijing));
  ASSERT_TRUE(old);
  test::ChildProcess feeder(Command("ok"));
  const auto feederPort = test::ServicePort(feeder);
  ASSERT_TRUE(feederPort);
  for (const int port : {*feederPort, *readerPort}) {
    std::string body;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
          const auto reply = test::Get(port, std::string(kBeijing));
          body = reply ? reply->body : "";
          // A different body that still contains an AQI value shows the archive's hour is being
          // served, not an error.
          return body != old->body && body.find("\"aqi\":") != std::string::npos;
        },
        60s))
        << body;
  }
  // Both instances read the same directory, so once each has changed their replies must match.
  EXPECT_EQ(test::Get(*feederPort, std::string(kBeijing))->body,
            test::Get(*readerPort, std::string(kBeijing))->body);
}

}  // namespace
}  // namespace hazeboard::service
