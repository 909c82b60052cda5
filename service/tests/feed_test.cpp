// The feed against a real nginx on loopback ports: the archive's files become the served data,
// and every fault leaves the file in place, the served data and the directory as they were.
#include "feed/feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_server.h"
#include "child_process.h"
#include "http_client.h"
#include "readings/file_bounds.h"
#include "running_service.h"
#include "text/time_text.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using test::ArchiveServer;

constexpr std::string_view kBeijing = "/microservice/aqi?city=%E5%8C%97%E4%BA%AC";

std::chrono::sys_seconds ChinaNow() { return ChinaTime(std::chrono::system_clock::now()); }
std::chrono::sys_days Today() { return std::chrono::floor<std::chrono::days>(ChinaNow()); }
int HourNow() { return static_cast<int>((ChinaNow() - Today()) / 1h); }

// Enough columns besides the named ones that even an hour's file is over a kilobyte: cities'
// names, or station codes (four digits and a letter).
std::vector<std::string> Columns(std::vector<std::string> named, std::string_view filler) {
  for (int i = 0; i < 200; ++i) {
    named.push_back(filler.empty() ? std::to_string(8000 + i) + "A"
                                   : std::string(filler) + std::to_string(i));
  }
  return named;
}

// One day of hourly PM2.5 and PM10 up to `lastHour`, in the network's layout, no sample marker.
std::string DailyFile(std::chrono::sys_days day, int lastHour,
                      const std::vector<std::string>& columns, int pm25) {
  const std::string date = TimeText(day).substr(0, 10);
  const std::string compact = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
  std::string out = "date,hour,type";
  for (const std::string& column : columns) out += "," + column;
  out += "\n";
  for (int hour = 0; hour <= lastHour; ++hour) {
    for (const int value : {pm25, pm25 * 2}) {
      out += compact + "," + std::to_string(hour) + (value == pm25 ? ",PM2.5" : ",PM10");
      for (std::size_t i = 0; i < columns.size(); ++i) out += "," + std::to_string(value);
      out += "\n";
    }
  }
  return out;
}

std::string CityDay(std::chrono::sys_days day, int pm25) {
  return DailyFile(day, day == Today() ? HourNow() : 23, Columns({"北京", "上海"}, "测试城市"),
                   pm25);
}

std::string StationDay(std::chrono::sys_days day, int pm25) {
  return DailyFile(day, day == Today() ? HourNow() : 23, Columns({"9101A", "9102A", "9201A"}, ""),
                   pm25);
}

constexpr std::string_view kStationList =
    "监测点编码,监测点名称,城市,经度,纬度,对照点\n"
    "9101A,东四,北京,116.417,39.929,N\n"
    "9102A,天坛,北京,116.407,39.886,N\n"
    "9201A,普陀,上海,121.400,31.240,N\n";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file the feed writes under its temporary name.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with('.')) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

std::filesystem::path FileOf(const std::filesystem::path& dir, FeedKind kind,
                             std::chrono::sys_days day) {
  return dir / ArchiveFileName(kind, day);
}

// Today's and yesterday's files of both kinds in `dir`, PM2.5 at `pm25`, dated `modified`.
void WriteDays(const std::filesystem::path& dir, int pm25, std::filesystem::file_time_type modified,
               int days = 2) {
  for (int back = 0; back < days; ++back) {
    const auto day = Today() - std::chrono::days{back};
    test::WriteFile(FileOf(dir, FeedKind::Cities, day), CityDay(day, pm25));
    test::WriteFile(FileOf(dir, FeedKind::Stations, day), StationDay(day, pm25));
    std::filesystem::last_write_time(FileOf(dir, FeedKind::Cities, day), modified);
    std::filesystem::last_write_time(FileOf(dir, FeedKind::Stations, day), modified);
  }
}

const auto kArchiveTime = std::filesystem::file_time_type::clock::now() - 1h;
const auto kOlderTime = kArchiveTime - 48h;

// A test certificate authority, and a server certificate for 127.0.0.1 that it signs.
struct Certificates {
  explicit Certificates(const std::filesystem::path& dir)
      : ca(dir / "ca.pem"),
        otherCa(dir / "other-ca.pem"),
        server{dir / "server.pem", dir / "server.key"} {
    const std::string d = dir.string();
    test::WriteFile(dir / "server.ext", "subjectAltName=IP:127.0.0.1\n");
    Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", d + "/ca.key", "-out", ca.string(), "-days", "2", "-subj", "/CN=Feed test CA"});
    Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", d + "/other-ca.key", "-out", otherCa.string(), "-days", "2", "-subj",
         "/CN=Another CA"});
    Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         server.key.string(), "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
    Run({"x509", "-req", "-in", d + "/server.csr", "-CA", ca.string(), "-CAkey", d + "/ca.key",
         "-CAcreateserial", "-out", server.certificate.string(), "-days", "2", "-extfile",
         d + "/server.ext"});
  }
  static void Run(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/openssl");
    test::ChildProcess openssl(args);
    while (openssl.ErrorLine(100ms)) {
    }
    if (openssl.Wait(30s) != 0) throw std::runtime_error("openssl " + args[1] + " failed");
  }

  std::filesystem::path ca;
  std::filesystem::path otherCa;
  ArchiveServer::Tls server;
};

// The settings the tests feed with: no backfill, and a stall given up after a second.
FeedSettings Settings(std::string archive) {
  FeedSettings settings;
  settings.archive = std::move(archive);
  settings.backfillDays = 0;
  settings.maxBytes = 1u << 20;
  settings.connectTimeout = 5s;
  settings.stallBytesPerSecond = 20;
  settings.stallTime = 1s;
  return settings;
}

bool RoundEnded(const FeedStatus& status) {
  return status.Of(FeedKind::Cities).nextAttempt && status.Of(FeedKind::Stations).nextAttempt;
}

std::uint64_t Count(const FeedStatus& status, FeedKind kind, FetchResult result) {
  return status.Of(kind).fetches[static_cast<std::size_t>(result)];
}

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ArchiveServer::Installed()) GTEST_SKIP() << "no nginx (Debian: nginx-light); not tested";
    certificates_.emplace(work_.Path());
    server_.emplace(work_.Path(), certificates_->server);
    for (const char* archive : {"ok", "missing", "big"}) {
      std::filesystem::create_directories(server_->Archive(archive));
    }
    WriteDays(server_->Archive("ok"), 80, kArchiveTime);
    test::WriteFile(server_->Archive("ok") / "station-list.csv", kStationList);
    // The archive before midnight's file: yesterday only.
    const auto yesterday = Today() - std::chrono::days{1};
    test::WriteFile(FileOf(server_->Archive("missing"), FeedKind::Cities, yesterday),
                    CityDay(yesterday, 80));
    std::string big = CityDay(Today(), 80);
    while (big.size() < 3u << 20) big += big.substr(big.find('\n') + 1);
    test::WriteFile(FileOf(server_->Archive("big"), FeedKind::Cities, Today()), big);
    std::filesystem::create_directories(data_);
  }

  // The served reply for 北京 and today's city file, as they are before and must stay.
  struct Before {
    std::string reply;
    std::string file;
  };
  Before Served(const test::RunningService& service) const {
    const auto reply = test::Get(service.Port(), std::string(kBeijing));
    return {reply ? reply->body : "", ReadFile(FileOf(data_, FeedKind::Cities, Today()))};
  }

  void ExpectUnchanged(const test::RunningService& service, const Before& before) const {
    const Before now = Served(service);
    EXPECT_EQ(now.file, before.file);
    EXPECT_EQ(now.reply, before.reply);
    EXPECT_NE(now.reply.find("\"aqi\":"), std::string::npos);
    EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
  }

  test::TempDir work_;
  std::filesystem::path data_ = work_.Path() / "data";
  std::optional<Certificates> certificates_;
  std::optional<ArchiveServer> server_;
};

struct FaultCase {
  std::string_view name;
  std::string_view archive;  // under the server; "tls:" for the HTTPS port
  FetchResult result;        // of today's city file
  std::string_view error;    // part of what /healthz says went wrong; "" for nothing
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class FeedFaults : public FeedTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FeedFaults, LeaveTheFileAndTheServedDataAsTheyWere) {
  const FaultCase& fault = GetParam();
  // The 304 round holds the archive's own copy; every other case an older one.
  if (fault.result == FetchResult::NotModified) {
    WriteDays(data_, 80, kArchiveTime);
  } else {
    WriteDays(data_, 20, kOlderTime);
  }
  FeedSettings settings =
      Settings(fault.archive.starts_with("tls:") ? server_->TlsAddress(fault.archive.substr(4))
                                                 : server_->Address(fault.archive));
  if (fault.archive.starts_with("tls:")) settings.caFile = certificates_->otherCa.string();
  const test::RunningService plain(data_);
  const Before before = Served(plain);

  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  const FeedStatus status = fed.FeedNow();
  EXPECT_GE(Count(status, FeedKind::Cities, fault.result), 1u);
  if (fault.error.empty()) {
    EXPECT_EQ(status.Of(FeedKind::Cities).lastError, "");
  } else {
    EXPECT_NE(status.Of(FeedKind::Cities).lastError.find(fault.error), std::string::npos)
        << status.Of(FeedKind::Cities).lastError;
    const auto health = test::Get(fed.Port(), "/healthz");
    ASSERT_TRUE(health);
    EXPECT_NE(health->body.find(std::string(fault.error)), std::string::npos) << health->body;
  }
  ExpectUnchanged(fed, before);
  ExpectUnchanged(plain, before);
}

INSTANTIATE_TEST_SUITE_P(
    Archive, FeedFaults,
    ::testing::Values(
        FaultCase{"Unchanged", "ok", FetchResult::NotModified, ""},
        FaultCase{"TodayNotPublishedYet", "missing", FetchResult::Missing, ""},
        FaultCase{"Stalled", "stall", FetchResult::Error, "too slow"},
        FaultCase{"GzipPastTheCap", "gzip", FetchResult::Refused, "larger than 1 MiB"},
        FaultCase{"HtmlPageWithStatus200", "html", FetchResult::Refused, "refused: "},
        FaultCase{"RedirectToAFile", "redirect", FetchResult::Error, "file"},
        FaultCase{"CertificateTheCaFileDoesNotSign", "tls:ok", FetchResult::Error, "certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedTest, TakesTheTlsArchiveSignedByTheCaFile) {
  WriteDays(data_, 20, kOlderTime);
  FeedSettings settings = Settings(server_->TlsAddress("ok"));
  settings.caFile = certificates_->ca.string();
  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_EQ(Count(fed.FeedNow(), FeedKind::Cities, FetchResult::Updated), 2u);
  EXPECT_EQ(ReadFile(FileOf(data_, FeedKind::Cities, Today())), CityDay(Today(), 80));
}

TEST_F(FeedTest, CutReplyLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const test::RunningService plain(data_);
  const Before before = Served(plain);
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("slow")));
  ASSERT_TRUE(test::WaitUntil([&] { return !TemporaryFiles(data_).empty(); }, 30s));
  server_->Kill();
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_NE(fed.FeedNow().Of(FeedKind::Cities).lastError.find("bytes remaining"), std::string::npos)
      << fed.FeedNow().Of(FeedKind::Cities).lastError;
  ExpectUnchanged(fed, before);
}

TEST_F(FeedTest, RemovesACrashsTemporaryFileAtStart) {
  test::WriteFile(data_ / ".feed-china_cities_20261217.csv.part", "date,hour,type,北京\n2026");
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("missing")));
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

// The archive's month, both kinds and the station list, becomes what the service serves: real
// current data without the sample label, the stations and the map, and the 30 days before.
TEST_F(FeedTest, FillsTheDataDirectoryFromTheArchive) {
  WriteDays(server_->Archive("ok"), 80, kArchiveTime, 32);
  FeedSettings settings = Settings(server_->Address("ok"));
  settings.backfillDays = 30;
  settings.stationList = server_->Address("ok/station-list.csv");
  {
    const test::RunningService fed(data_, {}, 50ms, settings);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          const FeedStatus status = fed.FeedNow();
          return RoundEnded(status) && status.Of(FeedKind::StationList).nextAttempt &&
                 fed.Data().Current()->Files() == 32 && fed.Data().Current()->Stations().Loaded();
        },
        60s));
    const FeedStatus status = fed.FeedNow();
    EXPECT_EQ(Count(status, FeedKind::Cities, FetchResult::Updated), 32u);
    EXPECT_EQ(Count(status, FeedKind::Stations, FetchResult::Updated), 32u);
    EXPECT_EQ(Count(status, FeedKind::StationList, FetchResult::Updated), 1u);

    const auto aqi = test::Get(fed.Port(), std::string(kBeijing));
    ASSERT_TRUE(aqi);
    EXPECT_NE(aqi->body.find(TimeText(Today() + std::chrono::hours{HourNow()})), std::string::npos)
        << aqi->body;
    EXPECT_EQ(aqi->body.find("样例"), std::string::npos) << aqi->body;
    EXPECT_EQ(fed.Data().Current()->OldestTime(), TimeText(Today() - std::chrono::days{31}));
    for (const char* target : {"/api/v1/stations", "/data/pm2.5/map"}) {
      const auto reply = test::Get(fed.Port(), target);
      ASSERT_TRUE(reply) << target;
      EXPECT_NE(reply->body.find("9101A"), std::string::npos) << target;
    }
    const auto health = test::Get(fed.Port(), "/healthz");
    ASSERT_TRUE(health);
    EXPECT_NE(health->body.find("\"sample\":false"), std::string::npos) << health->body;
    EXPECT_NE(health->body.find("\"feed\":{\"archive\":\"" + settings.archive + "\""),
              std::string::npos)
        << health->body;
    EXPECT_EQ(health->body.find("\"last_success\":null"), std::string::npos) << health->body;
    const auto metrics = test::Get(fed.Port(), "/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(
        metrics->body.find("hazeboard_feed_fetches_total{kind=\"cities\",result=\"updated\"} 32"),
        std::string::npos);
    EXPECT_NE(
        metrics->body.find("hazeboard_feed_last_success_timestamp_seconds{kind=\"station_list\"}"),
        std::string::npos);
  }
  // The next start asks only for today's and yesterday's files, conditionally, and is told
  // they are unchanged.
  std::filesystem::remove(work_.Path() / "access.log");
  const test::RunningService again(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(again.FeedNow()); }, 60s));
  EXPECT_EQ(Count(again.FeedNow(), FeedKind::Cities, FetchResult::NotModified), 2u);
  EXPECT_EQ(Count(again.FeedNow(), FeedKind::Cities, FetchResult::Updated), 0u);
}

// The conditions and the names the feed sends, as nginx logged them.
TEST_F(FeedTest, AsksConditionallyForGzipAndNamesItself) {
  WriteDays(data_, 80, kArchiveTime);
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("ok")));
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  const std::string log = ReadFile(work_.Path() / "access.log");
  const std::string today = "/ok/" + ArchiveFileName(FeedKind::Cities, Today());
  const std::size_t line = log.find(today + " 304 ");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string entry = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(entry.find(" GMT\""), std::string::npos) << entry;  // If-Modified-Since
  EXPECT_NE(entry.find("\"gzip\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"hazeboard-service/"), std::string::npos) << entry;
}

// The service binary itself: what only a process shows.
class FeedProcess : public FeedTest {
 protected:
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
  const std::string before = ReadFile(FileOf(data_, FeedKind::Cities, Today()));
  test::ChildProcess service(Command("slow"));
  ASSERT_TRUE(test::ServicePort(service));
  ASSERT_TRUE(test::WaitUntil([&] { return !TemporaryFiles(data_).empty(); }, 30s));
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(30s), 0);
  EXPECT_EQ(ReadFile(FileOf(data_, FeedKind::Cities, Today())), before);
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

// A full disk, as a file size limit on the service's process: every write past 1 KiB fails.
TEST_F(FeedProcess, FullDiskLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const std::string before = ReadFile(FileOf(data_, FeedKind::Cities, Today()));
  std::vector<std::string> command = Command("ok");
  command.insert(command.begin(), {"/usr/bin/prlimit", "--fsize=1024"});
  test::ChildProcess service(command);
  const auto port = test::ServicePort(service);
  ASSERT_TRUE(port);
  std::string health;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const auto reply = test::Get(*port, "/healthz");
        health = reply ? reply->body : "";
        return health.find("\"next_attempt\":\"") != std::string::npos;
      },
      60s));
  EXPECT_NE(health.find("File too large"), std::string::npos) << health;
  EXPECT_EQ(ReadFile(FileOf(data_, FeedKind::Cities, Today())), before);
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

TEST_F(FeedProcess, RefusesADataPathItCannotWrite) {
  test::WriteFile(data_ / "readings.csv", CityDay(Today(), 20));
  std::vector<std::string> command = Command("ok");
  command[4] = (data_ / "readings.csv").string();
  test::ChildProcess service(command);
  const auto line = service.ErrorLine(10s);
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("--feed needs a data directory the service may write"), std::string::npos)
      << *line;
  EXPECT_EQ(service.Wait(10s), 2);
}

// In a fleet one instance feeds the shared directory and the others only read it: both serve
// the archive's new hour.
TEST_F(FeedProcess, OneFeedsAndAnotherReadsTheSameDirectory) {
  WriteDays(data_, 20, kOlderTime);
  test::ChildProcess reader(
      {HAZEBOARD_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--data", data_.string()});
  const auto readerPort = test::ServicePort(reader);
  ASSERT_TRUE(readerPort);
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
          return body != old->body && body.find("\"aqi\":") != std::string::npos;
        },
        60s))
        << body;
  }
  EXPECT_EQ(test::Get(*feederPort, std::string(kBeijing))->body,
            test::Get(*readerPort, std::string(kBeijing))->body);
}

}  // namespace
}  // namespace hazeboard::service
