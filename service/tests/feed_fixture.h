#pragma once
// What the feed's tests share: an archive of daily files made for today (China time), without
// the sample marker, and a data directory to feed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive_server.h"
#include "feed/feed.h"
#include "http_client.h"
#include "readings/file_bounds.h"
#include "running_service.h"
#include "text/time_text.h"

namespace hazeboard::service::test {

inline constexpr std::string_view kBeijing = "/microservice/aqi?city=%E5%8C%97%E4%BA%AC";

inline std::chrono::sys_seconds ChinaNow() { return ChinaTime(std::chrono::system_clock::now()); }
inline std::chrono::sys_days Today() { return std::chrono::floor<std::chrono::days>(ChinaNow()); }
inline int HourNow() { return static_cast<int>((ChinaNow() - Today()) / std::chrono::hours{1}); }

// Enough columns besides the named ones that even an hour's file is over a kilobyte: cities'
// names, or station codes (four digits and a letter).
inline std::vector<std::string> Columns(std::vector<std::string> named, std::string_view filler) {
  for (int i = 0; i < 200; ++i) {
    named.push_back(filler.empty() ? std::to_string(8000 + i) + "A"
                                   : std::string(filler) + std::to_string(i));
  }
  return named;
}

// One day of hourly PM2.5 and PM10 up to `lastHour`, in the network's layout, no sample marker.
inline std::string DailyFile(std::chrono::sys_days day, int lastHour,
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

inline std::string CityDay(std::chrono::sys_days day, int pm25) {
  return DailyFile(day, day == Today() ? HourNow() : 23, Columns({"北京", "上海"}, "测试城市"),
                   pm25);
}

inline std::string StationDay(std::chrono::sys_days day, int pm25) {
  return DailyFile(day, day == Today() ? HourNow() : 23, Columns({"9101A", "9102A", "9201A"}, ""),
                   pm25);
}

inline constexpr std::string_view kStationList =
    "监测点编码,监测点名称,城市,经度,纬度,对照点\n"
    "9101A,东四,北京,116.417,39.929,N\n"
    "9102A,天坛,北京,116.407,39.886,N\n"
    "9201A,普陀,上海,121.400,31.240,N\n";

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file the feed writes under its temporary name.
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with('.')) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

inline std::filesystem::path FileOf(const std::filesystem::path& dir, FileKind kind,
                                    std::chrono::sys_days day) {
  return dir / ArchiveFileName(kind, day);
}

// Today's and yesterday's files of both kinds in `dir`, PM2.5 at `pm25`, dated `modified`.
inline void WriteDays(const std::filesystem::path& dir, int pm25,
                      std::filesystem::file_time_type modified, int days = 2) {
  for (int back = 0; back < days; ++back) {
    const auto day = Today() - std::chrono::days{back};
    test::WriteFile(FileOf(dir, FileKind::Cities, day), CityDay(day, pm25));
    test::WriteFile(FileOf(dir, FileKind::Stations, day), StationDay(day, pm25));
    std::filesystem::last_write_time(FileOf(dir, FileKind::Cities, day), modified);
    std::filesystem::last_write_time(FileOf(dir, FileKind::Stations, day), modified);
  }
}

inline const auto kArchiveTime =
    std::filesystem::file_time_type::clock::now() - std::chrono::hours{1};
inline const auto kOlderTime = kArchiveTime - std::chrono::hours{48};

// The settings the tests feed with: no backfill, and a stall given up after a second.
FeedSettings Settings(std::string archive) {
  FeedSettings settings;
  settings.archive = std::move(archive);
  settings.backfillDays = 0;
  settings.maxBytes = 1u << 20;
  settings.connectTimeout = std::chrono::seconds{5};
  settings.stallBytesPerSecond = 20;
  settings.stallTime = std::chrono::seconds{1};
  return settings;
}

inline bool RoundEnded(const FeedStatus& status) {
  return status.Of(FileKind::Cities).nextAttempt && status.Of(FileKind::Stations).nextAttempt;
}

inline std::uint64_t Count(const FeedStatus& status, FileKind kind, FetchResult result) {
  return status.Of(kind).fetches[static_cast<std::size_t>(result)];
}

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = ArchiveServer::Missing()) GTEST_SKIP() << *missing << "; not tested";
    server_.emplace();
    for (const char* archive : {"ok", "missing", "big", "cut"}) {
      std::filesystem::create_directories(server_->Archive(archive));
    }
    WriteDays(server_->Archive("ok"), 80, kArchiveTime);
    test::WriteFile(server_->Archive("ok") / "station-list.csv", kStationList);
    // The archive before midnight's file: yesterday only.
    const auto yesterday = Today() - std::chrono::days{1};
    test::WriteFile(FileOf(server_->Archive("missing"), FileKind::Cities, yesterday),
                    CityDay(yesterday, 80));
    std::string big = CityDay(Today(), 80);
    while (big.size() < 3u << 20) big += big.substr(big.find('\n') + 1);
    test::WriteFile(FileOf(server_->Archive("big"), FileKind::Cities, Today()), big);
    // Whole as HTTP goes, cut inside its last cell as the archive holds it.
    const std::string today = CityDay(Today(), 80);
    test::WriteFile(FileOf(server_->Archive("cut"), FileKind::Cities, Today()),
                    today.substr(0, today.size() - 2));
    std::filesystem::create_directories(data_);
  }

  // The served reply for 北京 and today's city file, as they are before and must stay.
  struct Before {
    std::string reply;
    std::string file;
  };
  Before Served(const test::RunningService& service) const {
    const auto reply = test::Get(service.Port(), std::string(kBeijing));
    return {reply ? reply->body : "", ReadFile(FileOf(data_, FileKind::Cities, Today()))};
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
  std::optional<ArchiveServer> server_;
};

}  // namespace hazeboard::service::test
