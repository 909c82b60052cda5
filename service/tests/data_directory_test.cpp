// --data on a directory: every *.csv file merged, each watched, bad ones named and skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "http_client.h"
#include "readings/data_source.h"
#include "readings/file_watch.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using test::TempDir;
using test::WaitUntil;

constexpr std::chrono::milliseconds kPoll{50};

std::string CityFile(std::string_view city, std::string_view pm25) {
  return "date,hour,type," + std::string(city) + "\n20261215,14,PM2.5," + std::string(pm25) + "\n";
}

std::optional<int> AqiOf(const DataSource& source, std::string_view city) {
  const CityReport* report = source.Current()->Find(city);
  return report == nullptr ? std::nullopt : report->quality.aqi;
}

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
            R"("list_skipped_cells":0},)"
            R"("sample":false,)"
            R"("standard":"HJ 633-2012","load_error":"b.csv: the header line is )"
            R"(not city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h (nor date,hour,type,... of a daily )"
            R"j(city file)"})j");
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

// Data switched with `ln -sfn v2 current` was never noticed, and a later change in v1 loaded
// v2's file of that name; a file named through a link into another directory was never
// followed either.
TEST(DataDirectory, FollowsASymbolicLinkSwitchedToAnotherDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "v1");
  std::filesystem::create_directories(dir.Path() / "v2");
  test::WriteFile(dir.Path() / "v1" / "a.csv", CityFile("北京", "61"));
  test::WriteFile(dir.Path() / "v2" / "a.csv", CityFile("北京", "80"));
  std::filesystem::create_directory_symlink("v1", dir.Path() / "current");
  DataSource source(dir.Path() / "current", Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);

  // As ln -sfn does it: a new link renamed over the old one.
  std::filesystem::create_directory_symlink("v2", dir.Path() / "current.new");
  std::filesystem::rename(dir.Path() / "current.new", dir.Path() / "current");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 107; }));
  dir.ReplaceFile(dir.Path() / "v2" / "b.csv", CityFile("上海", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == 50; }));
  dir.ReplaceFile(dir.Path() / "v1" / "a.csv", CityFile("北京", "35"));  // no longer served
  dir.ReplaceFile(dir.Path() / "v2" / "c.csv", CityFile("天津", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "天津") == 50; }));
  EXPECT_EQ(AqiOf(source, "北京"), 107);

  std::filesystem::create_symlink(dir.Path() / "v2" / "a.csv", dir.Path() / "linked.csv");
  DataSource linked(dir.Path() / "linked.csv", Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(linked, "北京"), 107);
  dir.ReplaceFile(dir.Path() / "v2" / "a.csv", CityFile("北京", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(linked, "北京") == 50; }));
}

// With a link before the last component (--data current/data), `ln -sfn v2 current` was
// never noticed: only the directory holding the last component was watched.
TEST(DataDirectory, FollowsALinkBeforeTheLastComponent) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "v1" / "data");
  std::filesystem::create_directories(dir.Path() / "v2" / "data");
  test::WriteFile(dir.Path() / "v1" / "data" / "a.csv", CityFile("北京", "61"));
  test::WriteFile(dir.Path() / "v2" / "data" / "a.csv", CityFile("北京", "80"));
  std::filesystem::create_directory_symlink("v1", dir.Path() / "current");
  DataSource inner(dir.Path() / "current" / "data", Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(inner, "北京"), 83);
  // Heard of once: the watcher waits, so the switch below is not seen by its first look.
  dir.ReplaceFile(dir.Path() / "v1" / "data" / "c.csv", CityFile("天津", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(inner, "天津") == 50; }));
  std::filesystem::create_directory_symlink("v2", dir.Path() / "current.new");
  std::filesystem::rename(dir.Path() / "current.new", dir.Path() / "current");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(inner, "北京") == 107; }));
  EXPECT_EQ(AqiOf(inner, "天津"), std::nullopt);  // v2's files alone
  dir.ReplaceFile(dir.Path() / "v2" / "data" / "b.csv", CityFile("上海", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(inner, "上海") == 50; }));
}

// The lowest `free` descriptors not open now: with the limit just above them, the next open
// after them fails.
rlim_t LimitLeaving(int free) {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  std::erase_if(open, [](int fd) { return ::fcntl(fd, F_GETFD) < 0; });  // the listing's own
  int fd = 0;
  for (int left = free; left > 0 || open.contains(fd); ++fd) {
    if (!open.contains(fd)) --left;
  }
  return static_cast<rlim_t>(fd);
}

// A file that could not be opened once (no descriptor free, an I/O error, a mode mended by a
// chmod) stayed refused until it was rewritten, since its stamp had not changed.
TEST(DataDirectory, TriesAgainAFileThatCouldNotBeOpened) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv", CityFile("北京", "61"));
  // UBSan probes a type's first dynamic check through a pipe, so without a free descriptor it
  // reports the watcher's thread state as an invalid object: a source made first lets it see
  // these types while descriptors are plentiful.
  { const DataSource first(dir.Path() / "a.csv", Standard::Hj633_2012, kPoll); }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = LimitLeaving(2);  // the watch's eventfd and inotify descriptors
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::optional<DataSource> source;
  source.emplace(dir.Path() / "a.csv", Standard::Hj633_2012, kPoll);
  const std::string error = source->LastError();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, "cannot open the file");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(*source, "北京") == 83; }));
  EXPECT_EQ(source->LastError(), "");
}

// A listing that failed (no descriptor free, an I/O error) was taken for an empty directory:
// every file was forgotten, and nothing looked again until a file changed.
TEST(DataDirectory, KeepsItsFilesWhileTheDirectoryCannotBeListed) {
  TempDir dir;
  const auto data = dir.Path() / "data";
  std::filesystem::create_directory(data);
  test::WriteFile(data / "a.csv", CityFile("北京", "61"));
  test::WriteFile(data / "b.csv", CityFile("上海", "35"));
  { const DataSource first(data, Standard::Hj633_2012, kPoll); }  // see the test above
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto tighten = [&saved](rlim_t limit) {
    rlimit tight = saved;
    tight.rlim_cur = limit;
    return setrlimit(RLIMIT_NOFILE, &tight) == 0;
  };

  // At start: nothing to keep, but the listing is tried again.
  std::optional<DataSource> source;
  ASSERT_TRUE(tighten(LimitLeaving(2)));  // the watch's eventfd and inotify descriptors
  source.emplace(data, Standard::Hj633_2012, kPoll);
  const std::string error = source->LastError();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, "cannot list the directory");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(*source, "上海") == 50; }));

  // Later: another directory renamed into place while no descriptor is free keeps the files
  // loaded until it can be listed.
  std::filesystem::create_directory(dir.Path() / "next");
  test::WriteFile(dir.Path() / "next" / "a.csv", CityFile("北京", "80"));
  ASSERT_TRUE(tighten(LimitLeaving(0)));
  std::filesystem::rename(data, dir.Path() / "old");
  std::filesystem::rename(dir.Path() / "next", data);
  const bool failed = WaitUntil([&] { return source->LastError() == "cannot list the directory"; });
  const std::optional<int> kept = AqiOf(*source, "上海");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(failed) << source->LastError();
  EXPECT_EQ(kept, 50);
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(*source, "北京") == 107; }));
  EXPECT_EQ(AqiOf(*source, "上海"), std::nullopt);
  EXPECT_EQ(source->LastError(), "");
}

// `mkfifo zz.csv` once blocked the reader in its open: no later change was loaded, a stop
// never ended, and with the FIFO there at start the service never listened.
TEST(DataDirectory, ReadsOnlyRegularFilesAndNeverBlocksOnAFifo) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv", CityFile("北京", "61"));
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo.csv").c_str(), 0644), 0);
  // Should the reader block after all, a writer opened here frees it, so the test ends.
  const auto unblock = [&dir](const char* name) {
    const int fd = ::open((dir.Path() / name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  };
  std::optional<DataSource> source;
  std::atomic<bool> constructed{false};
  std::thread start([&] {
    source.emplace(dir.Path(), Standard::Hj633_2012, kNoLook);
    constructed = true;
  });
  const bool started = WaitUntil([&] { return constructed.load(); }, std::chrono::seconds{5});
  if (!started) unblock("fifo.csv");
  start.join();
  ASSERT_TRUE(started) << "blocked at start";
  EXPECT_EQ(AqiOf(*source, "北京"), 83);
  EXPECT_EQ(source->LastError(), "fifo.csv: not a regular file");

  ASSERT_EQ(::mkfifo((dir.Path() / "later.csv").c_str(), 0644), 0);
  dir.ReplaceFile(dir.Path() / "b.csv", CityFile("上海", "35"));
  const bool loaded = WaitUntil([&] { return AqiOf(*source, "上海") == 50; });
  if (!loaded) unblock("later.csv");
  EXPECT_TRUE(loaded) << "blocked by a FIFO that came later";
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
