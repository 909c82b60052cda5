// --data on a directory: every *.csv file merged, each watched, bad ones named and skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "city_file_fixture.h"
#include "http_client.h"
#include "readings/data_source.h"
#include "readings/file_watch.h"
#include "running_service.h"
#include "text/utf8_path.h"

namespace hazeboard::service {
namespace {

using test::AqiOf;
using test::CityFile;
using test::TempDir;
using test::WaitUntil;

constexpr std::chrono::milliseconds kPoll{50};

TEST(DataDirectory, MergesEveryCsvFileAndFollowsTheirChanges) {
  TempDir dir;
  test::WriteFile(dir.Path() / "china_cities_20261214.csv", CityFile("北京", "61"));
  // Later by name: its 北京 hour wins.
  test::WriteFile(dir.Path() / "china_cities_20261215.csv", CityFile("北京", "80"));
  test::WriteFile(dir.Path() / "own.csv",
                  "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n上海,2026-12-15 14:00:00,35,,,,,,\n");
  test::WriteFile(dir.Path() / "wrong.csv", "city,when,pm2_5\n上海,now,1\n");
  test::WriteFile(dir.Path() / "notes.txt", "not a readings file\n");
  std::filesystem::create_directory(dir.Path() / "old.csv");  // a directory is no file

  DataSource source(dir.Path(), Standard::Hj633_2012, kPoll);
  EXPECT_EQ(source.Current()->Files(), 3u);
  EXPECT_EQ(AqiOf(source, "北京"), 107);
  EXPECT_EQ(AqiOf(source, "上海"), 50);
  EXPECT_EQ(source.LastError().find("wrong.csv: the header line is not "), 0u)
      << source.LastError();

  // A new file, a changed one, a mended one and a removed one are all noticed.
  dir.ReplaceFile(dir.Path() / "zz.csv", CityFile("广州", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "广州") == 50; }));
  dir.ReplaceFile(dir.Path() / "china_cities_20261215.csv", CityFile("北京", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 50; }));
  dir.ReplaceFile(dir.Path() / "wrong.csv", CityFile("天津", "80"));
  EXPECT_TRUE(WaitUntil([&] { return source.LastError().empty(); }));
  EXPECT_EQ(AqiOf(source, "天津"), 107);
  std::filesystem::remove(dir.Path() / "own.csv");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == std::nullopt; }));

  // A file that turns bad keeps its last good contents.
  dir.ReplaceFile(dir.Path() / "zz.csv", "date,hour,type\n");
  EXPECT_TRUE(WaitUntil([&] { return !source.LastError().empty(); }));
  EXPECT_EQ(source.LastError().find("zz.csv: "), 0u) << source.LastError();
  EXPECT_EQ(AqiOf(source, "广州"), 50);

  // With every file gone the last good data stays.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    std::filesystem::remove_all(entry.path());
  }
  EXPECT_TRUE(WaitUntil([&] { return source.LastError() == "no *.csv file in the directory"; }));
  EXPECT_EQ(AqiOf(source, "北京"), 50);
}

TEST(DataDirectory, TheShippedCityFilesAgreeWithTheServedIndex) {
  DataSource source(HAZEBOARD_SAMPLE_CITY_FILES, Standard::Hj633_2012, kPoll);
  const auto data = source.Current();
  EXPECT_EQ(source.LastError(), "");
  EXPECT_EQ(data->Files(), 2u);
  EXPECT_EQ(data->Cities().size(), 5u);
  EXPECT_EQ(data->Rows(), 2u * 24 * 15);
  EXPECT_EQ(data->SkippedRows(), 0u);
  EXPECT_EQ(data->SkippedCells(), 0u);
  EXPECT_EQ(data->AqiDisagreements(), 0u);
  EXPECT_TRUE(data->Sample());
  EXPECT_EQ(data->DataTime(), "2026-12-15 23:00:00");
  // The provisional table rates the particles higher, so the published index no longer fits.
  DataSource provisional(HAZEBOARD_SAMPLE_CITY_FILES, Standard::Hj633_2026, kPoll);
  EXPECT_GT(provisional.Current()->AqiDisagreements(), 0u);
}

TEST(DataDirectory, HealthNamesTheFilesAndTheCounts) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv",
                  "date,hour,type,北京,天津\n"
                  "20261215,14,PM2.5,61,x\n"
                  "20261215,14,AQI,90,\n"
                  "bad row\n");
  test::WriteFile(dir.Path() / "b.csv", "no header\n");
  test::RunningService service(dir.Path());
  const auto reply = test::Get(service.Port(), "/healthz");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body,
            R"({"service":"hazeboard-service","status":"stale","files":1,"cities":1,"rows":2,)"
            R"("skipped_rows":1,)"
            R"("skipped_cells":1,"aqi_disagreements":1,"data_time":"2026-12-15 14:00:00",)"
            R"("city_hours":1,"oldest_time":"2026-12-15 14:00:00",)"
            R"("stations":{"status":"no_data","files":0,"stations":0,"with_hours":0,"rows":0,)"
            R"("skipped_rows":0,"skipped_cells":0,"aqi_disagreements":0,"data_time":null,)"
            R"("station_hours":0,)"
            R"("oldest_time":null,"list_files":0,"listed":0,"list_rows":0,"list_skipped_rows":0,)"
            R"("list_skipped_cells":0,"sample":false,"list_sample":false},)"
            R"("sample":false,)"
            R"("standard":"HJ 633-2012","load_error":"b.csv: the header line is )"
            R"(not city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h (nor date,hour,type,... of a daily )"
            R"j(city file)","feed":null})j");
}

// Names the ANSI code page of an English Windows cannot hold: read, watched and named in UTF-8.
TEST(DataDirectory, AFolderAndFilesNamedInChinese) {
  TempDir dir;
  const std::filesystem::path data = dir.Path() / PathOfUtf8("空气 数据") / PathOfUtf8("站点");
  std::filesystem::create_directories(data);
  test::WriteFile(data / PathOfUtf8("北京.csv"), CityFile("北京", "80"));
  test::WriteFile(data / PathOfUtf8("坏文件.csv"), "no header\n");
  test::RunningService service(data);
  EXPECT_EQ(AqiOf(service.Data(), "北京"), 107);
  const auto reply = test::Get(service.Port(), "/healthz");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body.find(R"("files":1,"cities":1,)"), std::string::npos) << reply->body;
  EXPECT_NE(reply->body.find(R"("load_error":"坏文件.csv: the header line is not )"),
            std::string::npos)
      << reply->body;
  dir.ReplaceFile(data / PathOfUtf8("广州.csv"), CityFile("广州", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(service.Data(), "广州") == 50; }));
}

// Changes are heard of, not looked for: a look an hour away would fail these.
constexpr std::chrono::milliseconds kNoLook = std::chrono::hours{1};

TEST(DataDirectory, HearsOfRenamesWritesAndRemovals) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv", CityFile("北京", "61"));
  DataSource source(dir.Path(), Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);

  dir.ReplaceFile(dir.Path() / "a.csv", CityFile("北京", "80"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 107; }));
  test::WriteFile(dir.Path() / "b.csv", CityFile("上海", "35"));  // written in place
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == 50; }));
  std::filesystem::remove(dir.Path() / "b.csv");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == std::nullopt; }));

  // One file is heard of through the directory that holds it.
  DataSource one(dir.Path() / "a.csv", Standard::Hj633_2012, kNoLook);
  dir.ReplaceFile(dir.Path() / "a.csv", CityFile("北京", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(one, "北京") == 50; }));
}

// A file cut short in place, or written in place by a writer that keeps it open, was never
// heard of: only closes after writing, renames and removals were.
TEST(DataDirectory, HearsOfAFileTruncatedOrWrittenInPlace) {
  TempDir dir;
  const std::string first = "date,hour,type,北京\n20261215,14,PM2.5,61\n";
  test::WriteFile(dir.Path() / "a.csv", first + "20261215,15,PM2.5,80\n");
  DataSource source(dir.Path(), Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 107);

  std::filesystem::resize_file(dir.Path() / "a.csv", first.size());
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 83; }));

  std::fstream writer(dir.Path() / "a.csv", std::ios::in | std::ios::out | std::ios::binary);
  writer.seekp(static_cast<std::streamoff>(first.size()) - 3);
  writer << "35" << std::flush;  // still open
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 50; }));
}

TEST(DataDirectory, IsWatchedOnceItAppears) {
  TempDir dir;
  const auto later = dir.Path() / "later";
  DataSource source(later, Standard::Hj633_2012, kNoLook);
  EXPECT_FALSE(source.LastError().empty());
  std::filesystem::create_directory(later);
  test::WriteFile(later / "a.csv", CityFile("北京", "61"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 83; }));
  test::WriteFile(later / "b.csv", CityFile("上海", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == 50; }));
}

// A directory renamed into place while the reader loads what the parent's watch told it of:
// what is written into it before its own watch is placed must still be looked for.
TEST(FileWatch, LooksAtEverythingOnceItWatchesTheAppearedDirectory) {
  TempDir dir;
  const auto later = dir.Path() / "later";
  FileWatch watch(later, kNoLook);
  std::filesystem::create_directory(dir.Path() / "later.tmp");
  ASSERT_TRUE(watch.Wait());  // heard through the parent

  std::filesystem::rename(dir.Path() / "later.tmp", later);
  test::WriteFile(later / "a.csv", CityFile("北京", "61"));
  const auto changes = watch.Wait();
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->all);

  test::WriteFile(later / "b.csv", CityFile("上海", "35"));
  const auto heard = watch.Wait();
  ASSERT_TRUE(heard);
  EXPECT_TRUE(heard->names.contains("b.csv"));
}

// Only the newest file's hour moved the cutoff: with it gone, the days it pushed out are back.
TEST(DataDirectory, DaysComeBackWhenTheFileThatPushedThemOutGoes) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv",
                  "date,hour,type,北京\n20261213,14,PM2.5,61\n20261214,14,PM2.5,61\n");
  DataSource source(dir.Path(), Standard::Hj633_2012, kNoLook, std::chrono::days{1});
  EXPECT_EQ(source.Current()->HoursHeld(), 2u);
  dir.ReplaceFile(dir.Path() / "b.csv", "date,hour,type,上海\n20261215,20,PM2.5,35\n");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == 50; }));
  EXPECT_EQ(AqiOf(source, "北京"), std::nullopt);  // both its hours are more than a day back
  std::filesystem::remove(dir.Path() / "b.csv");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == std::nullopt; }));
  EXPECT_EQ(source.Current()->HoursHeld(), 2u);
  EXPECT_EQ(source.Current()->OldestTime(), "2026-12-13 14:00:00");
}

}  // namespace
}  // namespace hazeboard::service
