// The data directory on Linux alone: symbolic links switched under it or among its files,
// descriptors running out, FIFOs among its files.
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
#include <thread>

#include "city_file_fixture.h"
#include "http_client.h"
#include "readings/data_source.h"
#include "running_service.h"
#include "text/utf8_text.h"

namespace hazeboard::service {
namespace {

using test::AqiOf;
using test::CityFile;
using test::TempDir;
using test::WaitUntil;

constexpr std::chrono::milliseconds kPoll{50};
constexpr std::chrono::milliseconds kNoLook = std::chrono::hours{1};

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

// A link among the directory's files was read but never watched: its target replaced where it
// lies kept the old values, and a link to a file not there yet was neither named nor read once
// the file came.
TEST(DataDirectory, WatchesWhereItsLinksLeadAndNamesOneLeadingNowhere) {
  TempDir dir;
  const auto data = dir.Path() / "data";
  const auto elsewhere = dir.Path() / "elsewhere";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(elsewhere);
  test::WriteFile(elsewhere / "late.csv", CityFile("北京", "61"));
  std::filesystem::create_symlink("../elsewhere/late.csv", data / "late.csv");
  std::filesystem::create_symlink("../elsewhere/early.csv", data / "early.csv");
  DataSource source(data, Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);
  EXPECT_EQ(source.LastError(),
            "early.csv: a symbolic link to ../elsewhere/early.csv, which does not exist");

  dir.ReplaceFile(elsewhere / "late.csv", CityFile("北京", "80"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 107; }));
  test::WriteFile(elsewhere / "early.csv", CityFile("上海", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "上海") == 50; }));
  EXPECT_EQ(source.LastError(), "");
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

// A refused file whose name is not UTF-8 (raw bytes, a GBK name) once put those bytes into
// /healthz's JSON, which then no client could parse.
TEST(DataDirectory, NamesAFileInAnotherEncodingInValidUtf8) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv", CityFile("北京", "61"));
  test::WriteFile(dir.Path() / "bad\xff\xfe.csv", "no header\n");
  test::WriteFile(dir.Path() / "\xb1\xb1\xbe\xa9.csv", "no header\n");  // 北京 in GBK
  test::RunningService service(dir.Path());
  const auto health = test::Get(service.Port(), "/healthz");
  ASSERT_TRUE(health);
  EXPECT_TRUE(IsCleanUtf8Text(health->body)) << health->body;
  EXPECT_NE(health->body.find(R"("load_error":"bad\\xff\\xfe.csv: the header line is )"),
            std::string::npos)
      << health->body;
  EXPECT_NE(health->body.find(R"(; \\xb1\\xb1\\xbe\\xa9.csv: the header line is )"),
            std::string::npos)
      << health->body;
}

}  // namespace
}  // namespace hazeboard::service
