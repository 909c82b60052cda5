// The data directory on Linux alone: symbolic links switched under it or among its files,
// descriptors running out, FIFOs among its files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// The target's directory renamed away and another renamed into its place (a feed swapping a
// whole directory) kept the old values for good: the watch followed the old directory.
TEST(DataDirectory, FollowsALinkTargetsDirectorySwappedByRename) {
  TempDir dir;
  const auto data = dir.Path() / "data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(dir.Path() / "feed");
  std::filesystem::create_directories(dir.Path() / "feed.new");
  test::WriteFile(dir.Path() / "feed" / "late.csv", CityFile("北京", "61"));
  test::WriteFile(dir.Path() / "feed.new" / "late.csv", CityFile("北京", "80"));
  std::filesystem::create_symlink("../feed/late.csv", data / "late.csv");
  DataSource source(data, Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);

  std::filesystem::rename(dir.Path() / "feed", dir.Path() / "feed.old");
  std::filesystem::rename(dir.Path() / "feed.new", dir.Path() / "feed");
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 107; }));
  dir.ReplaceFile(dir.Path() / "feed" / "late.csv", CityFile("北京", "35"));
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 50; }));
  EXPECT_EQ(source.LastError(), "");
}

// What this process's inotify watches are for, by the watched inode.
std::map<std::uint64_t, std::uint32_t> WatchedMasks() {
  std::map<std::uint64_t, std::uint32_t> masks;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(entry.path());
    std::string line;
    while (std::getline(info, line)) {
      std::uint64_t inode = 0;
      std::uint32_t mask = 0;
      if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%" SCNx64 " sdev:%*x mask:%" SCNx32, &inode,
                      &mask) == 2) {
        masks[inode] |= mask;
      }
    }
  }
  return masks;
}

std::uint64_t InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// Every directory on the way was watched for writes too: a log written beside the data
// directory woke the watcher at each line, and a link to /dev/null had /dev watched.
TEST(DataDirectory, HearsOnlyNamesWhereNoFileReadLies) {
  TempDir dir;
  const auto data = dir.Path() / "data";
  const auto feed = dir.Path() / "feed";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(feed);
  test::WriteFile(feed / "late.csv", CityFile("北京", "61"));
  std::filesystem::create_symlink("../feed/late.csv", data / "late.csv");
  std::filesystem::create_symlink("/dev/null", data / "null.csv");
  std::filesystem::create_directory_symlink("/dev", data / "dev");
  const auto before = WatchedMasks();
  DataSource source(data, Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);
  auto masks = WatchedMasks();
  for (const auto& [inode, mask] : before) masks.erase(inode);
  ASSERT_TRUE(masks.contains(InodeOf(data)));
  ASSERT_TRUE(masks.contains(InodeOf(feed)));
  ASSERT_TRUE(masks.contains(InodeOf(dir.Path())));
  EXPECT_NE(masks[InodeOf(data)] & IN_MODIFY, 0u);
  EXPECT_NE(masks[InodeOf(feed)] & IN_MODIFY, 0u);
  EXPECT_EQ(masks[InodeOf(dir.Path())] & IN_MODIFY, 0u);
  EXPECT_FALSE(masks.contains(InodeOf("/dev")));
}

// A writer pausing mid-line had the cut line read: its last field was taken as a value.
TEST(DataDirectory, WaitsForAWriterThatPausesMidLine) {
  TempDir dir;
  const auto file = dir.Path() / "a.csv";
  test::WriteFile(file, CityFile("北京", "61"));
  DataSource source(dir.Path(), Standard::Hj633_2012, kNoLook);
  // What is served, looked at throughout.
  std::set<std::optional<int>> seen;
  std::atomic<bool> done{false};
  std::thread looker([&] {
    while (!done) {
      seen.insert(AqiOf(source, "北京"));
      std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
  });
  {
    std::ofstream writer(file, std::ios::binary | std::ios::trunc);
    writer << "date,hour,type,北京\n20261215,14,PM2.5,8" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
    writer << "0\n";
  }
  EXPECT_TRUE(WaitUntil([&] { return AqiOf(source, "北京") == 107; }));
  done = true;
  looker.join();
  seen.erase(83);   // before
  seen.erase(107);  // after
  EXPECT_TRUE(seen.empty()) << "a cut line was served: AQI " << seen.begin()->value_or(-1);
}

// A link leading round in a loop was said to lead to a file that does not exist.
TEST(DataDirectory, NamesALinkLoopAsALoop) {
  TempDir dir;
  test::WriteFile(dir.Path() / "a.csv", CityFile("北京", "61"));
  std::filesystem::create_symlink("loop.csv", dir.Path() / "loop.csv");
  DataSource source(dir.Path(), Standard::Hj633_2012, kNoLook);
  EXPECT_EQ(AqiOf(source, "北京"), 83);
  EXPECT_EQ(source.LastError(), "loop.csv: a symbolic link that leads round in a loop");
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
