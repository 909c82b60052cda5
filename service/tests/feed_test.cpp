// The feed against a real nginx: the archive's files become the served data, and every fault
// leaves the file in place, the served data and the directory as they were. Linux and Windows.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "feed_fixture.h"
#include "readings/csv_lines.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

using namespace std::chrono_literals;
using namespace test;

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
#ifdef _WIN32
  // libcurl under Wine refuses a redirect to a file:// address as a malformed address: other
  // words, and another code, for the same refusal.
  const bool anyError = fault.archive == "redirect";
#else
  const bool anyError = false;
#endif
  // The 304 round holds the archive's own copy; every other case an older one.
  if (fault.result == FetchResult::NotModified) {
    WriteDays(data_, 80, kArchiveTime);
  } else {
    WriteDays(data_, 20, kOlderTime);
  }
  FeedSettings settings =
      Settings(fault.archive.starts_with("tls:") ? server_->TlsAddress(fault.archive.substr(4))
                                                 : server_->Address(fault.archive));
  if (fault.archive.starts_with("tls:")) settings.caFile = server_->OtherCaFile().string();
  if (fault.archive == "slow") settings.transferTimeout = std::chrono::seconds{2};
  const test::RunningService plain(data_);
  const Before before = Served(plain);

  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  const FeedStatus status = fed.FeedNow();
  EXPECT_GE(Count(status, FileKind::Cities, fault.result), 1u);
  if (fault.error.empty()) {
    EXPECT_EQ(status.Of(FileKind::Cities).lastError, "");
  } else if (anyError) {
    EXPECT_NE(status.Of(FileKind::Cities).lastError, "");
  } else {
    EXPECT_NE(status.Of(FileKind::Cities).lastError.find(fault.error), std::string::npos)
        << status.Of(FileKind::Cities).lastError;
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
        // Fast enough never to stall, too slow ever to end.
        FaultCase{"Dripping", "slow", FetchResult::Error, "timed out"},
        FaultCase{"GzipPastTheCap", "gzip", FetchResult::Refused, "larger than 1 MiB"},
        FaultCase{"HtmlPageWithStatus200", "html", FetchResult::Refused, "refused: "},
        FaultCase{"FileCutShortInTheArchive", "cut", FetchResult::Refused, "no line break"},
        FaultCase{"RedirectToAFile", "redirect", FetchResult::Error, "file"},
        FaultCase{"CertificateTheCaFileDoesNotSign", "tls:ok", FetchResult::Error, "certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedTest, TakesTheTlsArchiveSignedByTheCaFile) {
  WriteDays(data_, 20, kOlderTime);
  FeedSettings settings = Settings(server_->TlsAddress("ok"));
  settings.caFile = server_->CaFile().string();
  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_EQ(Count(fed.FeedNow(), FileKind::Cities, FetchResult::Updated), 2u);
  EXPECT_EQ(ReadFile(FileOf(data_, FileKind::Cities, Today())), CityDay(Today(), 80));
}

// Of a day no round asks for, and looked for once the first round ended, so that the round's
// own temporary file cannot be the one seen.
TEST_F(FeedTest, RemovesACrashsTemporaryFileAtStart) {
  test::WriteFile(data_ / ".feed-china_cities_20200101.csv.part", "date,hour,type,北京\n2026");
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("missing")));
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

// A data folder named outside the ANSI code page of an English Windows: the temporary files
// made, renamed into place and cleared there.
TEST_F(FeedTest, FeedsAFolderNamedInChinese) {
  const std::filesystem::path data = data_ / PathOfUtf8("空气 数据");
  std::filesystem::create_directory(data);
  test::WriteFile(data / ".feed-china_cities_20261217.csv.part", "date,hour,type,北京\n2026");
  const test::RunningService fed(data, {}, 50ms, Settings(server_->Address("ok")));
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  EXPECT_EQ(Count(fed.FeedNow(), FileKind::Cities, FetchResult::Updated), 2u);
  EXPECT_EQ(ReadFile(FileOf(data, FileKind::Cities, Today())), CityDay(Today(), 80));
  EXPECT_EQ(TemporaryFiles(data), std::vector<std::string>{});
  EXPECT_TRUE(test::WaitUntil([&] {
    const auto reply = test::Get(fed.Port(), std::string(kBeijing));
    return reply && reply->body.find("\"aqi\":") != std::string::npos;
  }));
}

// The archive's month, both kinds and the station list, becomes what the service serves: real
// current data without the sample label, the stations and the map, and the 30 days before.
TEST_F(FeedTest, FillsTheDataDirectoryFromTheArchive) {
  WriteDays(server_->Archive("ok"), 80, kArchiveTime, 32);
  // Over the installed sample data, as a first install has it: the real files set it aside.
  for (const char* sample : {"sample-readings.csv", "sample-station-list.csv"}) {
    std::filesystem::copy_file(std::filesystem::path(HAZEBOARD_SAMPLE_DATA) / sample,
                               data_ / sample);
  }
  FeedSettings settings = Settings(server_->Address("ok"));
  settings.backfillDays = 30;
  settings.stationList = server_->Address("ok/station-list.csv");
  {
    const test::RunningService fed(data_, {}, 50ms, settings);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          const FeedStatus status = fed.FeedNow();
          return RoundEnded(status) && status.Of(FileKind::StationList).nextAttempt &&
                 fed.Data().Current()->Files() == 32 && !fed.Data().Current()->Sample() &&
                 fed.Data().Current()->Stations().Loaded();
        },
        60s));
    const FeedStatus status = fed.FeedNow();
    EXPECT_EQ(Count(status, FileKind::Cities, FetchResult::Updated), 32u);
    EXPECT_EQ(Count(status, FileKind::Stations, FetchResult::Updated), 32u);
    EXPECT_EQ(Count(status, FileKind::StationList, FetchResult::Updated), 1u);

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
  const test::RunningService again(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(again.FeedNow()); }, 60s));
  EXPECT_EQ(Count(again.FeedNow(), FileKind::Cities, FetchResult::NotModified), 2u);
  EXPECT_EQ(Count(again.FeedNow(), FileKind::Cities, FetchResult::Updated), 0u);
}

// The shipped sample's days are not in place: the archive's copies replace them, asked for
// unconditionally even where the sample bears the archive's own time.
TEST_F(FeedTest, ReplacesTheShippedSampleDays) {
  WriteDays(server_->Archive("ok"), 80, kArchiveTime, 5);
  WriteDays(data_, 80, kArchiveTime, 5);
  const std::filesystem::path samples[] = {
      FileOf(data_, FileKind::Cities, Today()),
      FileOf(data_, FileKind::Stations, Today() - std::chrono::days{3})};
  for (const auto& sample : samples) {
    test::WriteFile(sample, std::string(kSampleMarker) + "\n" + ReadFile(sample));
    std::filesystem::last_write_time(sample, kArchiveTime);
  }
  FeedSettings settings = Settings(server_->Address("ok"));
  settings.backfillDays = 3;
  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  // Compared whole, named alone: a file's bytes are too many for a message.
  EXPECT_TRUE(ReadFile(samples[0]) == CityDay(Today(), 80)) << samples[0];
  EXPECT_TRUE(ReadFile(samples[1]) == StationDay(Today() - std::chrono::days{3}, 80)) << samples[1];
  const FeedStatus status = fed.FeedNow();
  EXPECT_EQ(Count(status, FileKind::Cities, FetchResult::Updated), 1u);
  EXPECT_EQ(Count(status, FileKind::Cities, FetchResult::NotModified), 1u);
  EXPECT_EQ(Count(status, FileKind::Stations, FetchResult::Updated), 1u);
  EXPECT_EQ(Count(status, FileKind::Stations, FetchResult::NotModified), 2u);
  EXPECT_EQ(TemporaryFiles(data_), std::vector<std::string>{});
}

#ifndef _WIN32
// A FIFO where a day's file belongs was opened to look for the sample marker, which waited for
// a writer for good: the feed asked for nothing more, and the service could not be stopped.
TEST_F(FeedTest, PutsTheFileInPlaceOfAFifo) {
  WriteDays(server_->Archive("ok"), 80, kArchiveTime, 2);
  const auto fifo = FileOf(data_, FileKind::Cities, Today());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FeedSettings settings = Settings(server_->Address("ok"));
  settings.backfillDays = 0;
  const test::RunningService fed(data_, {}, 50ms, settings);
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  ASSERT_TRUE(std::filesystem::is_regular_file(fifo));
  EXPECT_TRUE(ReadFile(fifo) == CityDay(Today(), 80)) << fifo;
}
#endif

// The conditions and the names the feed sends, as nginx logged them.
TEST_F(FeedTest, AsksConditionallyForGzipAndNamesItself) {
  WriteDays(data_, 80, kArchiveTime);
  const test::RunningService fed(data_, {}, 50ms, Settings(server_->Address("ok")));
  ASSERT_TRUE(test::WaitUntil([&] { return RoundEnded(fed.FeedNow()); }, 60s));
  const std::string log = ReadFile(server_->AccessLog());
  const std::string today = "/ok/" + ArchiveFileName(FileKind::Cities, Today()) + " ";
  const std::size_t line = log.find(today.substr(0, today.size() - 1) + " 304 ");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string entry = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(entry.find(" GMT\""), std::string::npos) << entry;  // If-Modified-Since
  EXPECT_NE(entry.find("\"gzip\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"hazeboard-service/"), std::string::npos) << entry;
}

// The service's feed destroyed mid-transfer, as a stop does: the temporary file goes.
TEST_F(FeedTest, StoppedMidTransferLeavesTheFile) {
  WriteDays(data_, 20, kOlderTime);
  const RunningService plain(data_);
  const Before before = Served(plain);
  {
    const RunningService fed(data_, {}, 50ms, Settings(server_->Address("slow")));
    ASSERT_TRUE(WaitUntil([&] { return !TemporaryFiles(data_).empty(); }, 30s));
  }
  ExpectUnchanged(plain, before);
}

}  // namespace
}  // namespace hazeboard::service
