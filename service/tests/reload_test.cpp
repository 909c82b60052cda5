// The service picks up a replaced readings file and keeps the last good data otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "http/cache_validators.h"
#include "http_client.h"
#include "running_service.h"

namespace hazeboard::service {
namespace {

using test::RunningService;
using test::TempDir;
using test::WaitUntil;

std::string Readings(std::string_view beijingPm25) {
  return "city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 14:00:00," +
         std::string(beijingPm25) + ",,,,,,\n";
}

class Reload : public ::testing::Test {
 protected:
  static std::filesystem::path FirstFile(const TempDir& dir) {
    const auto path = dir.Path() / "readings.csv";
    test::WriteFile(path, Readings("61"));
    return path;
  }

  std::string Body(const char* target) {
    const auto reply = test::Get(service_.Port(), target);
    return reply ? reply->body : "no reply";
  }

  bool BeijingAqiIs(int aqi) {
    return Body("/microservice/aqi?city=%E5%8C%97%E4%BA%AC")
               .find("\"aqi\":" + std::to_string(aqi) + ",") != std::string::npos;
  }

  bool HealthHas(std::string_view text) { return Body("/healthz").find(text) != std::string::npos; }

  TempDir dir_;
  std::filesystem::path path_ = FirstFile(dir_);  // written before the service starts
  RunningService service_{path_};
};

TEST_F(Reload, ServesTheNewFileAfterARenameAndKeepsTheLastGoodOne) {
  EXPECT_TRUE(BeijingAqiIs(83));
  const auto before = test::Get(service_.Port(), "/microservice/aqi?city=%E5%8C%97%E4%BA%AC");
  const auto page = test::Get(service_.Port(), "/data/pm2.5/");
  ASSERT_TRUE(before && page);

  dir_.ReplaceFile(path_, Readings("80"));
  EXPECT_TRUE(WaitUntil([&] { return BeijingAqiIs(107); }));
  // The ranking page, made once per data set, is made again for the new one.
  const auto newPage = test::Get(service_.Port(), "/data/pm2.5/");
  ASSERT_TRUE(newPage);
  EXPECT_NE(newPage->body, page->body);
  EXPECT_EQ(newPage->Header("ETag"), StrongEtag(newPage->body));
  // A cache's copy of the old reply no longer validates.
  const auto after = test::Get(service_.Port(), "/microservice/aqi?city=%E5%8C%97%E4%BA%AC",
                               {"If-None-Match: " + before->Header("ETag").value_or("")});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);

  // A file without the header is refused: the data stays, the health reply says why.
  dir_.ReplaceFile(path_, "北京,2026-12-15 15:00:00,500,,,,,,\n");
  EXPECT_TRUE(WaitUntil([&] { return HealthHas("\"load_error\":\"the header line is not "); }));
  EXPECT_TRUE(BeijingAqiIs(107));

  std::filesystem::remove(path_);
  EXPECT_TRUE(WaitUntil([&] { return HealthHas("\"load_error\":\"cannot open the file\""); }));
  EXPECT_TRUE(BeijingAqiIs(107));

  dir_.ReplaceFile(path_, Readings("35") + "坏,行\n");
  EXPECT_TRUE(WaitUntil([&] { return BeijingAqiIs(50); }));
  EXPECT_TRUE(HealthHas(R"("rows":1,"skipped_rows":1,)"));
  EXPECT_TRUE(HealthHas("\"load_error\":null"));
}

// Real data is served as it is; the same rows under the sample marker carry the label in their
// time, and lose it again when real data replaces them.
TEST_F(Reload, TheSampleLabelFollowsTheFilesMarker) {
  const std::string target = "/microservice/aqi?city=%E5%8C%97%E4%BA%AC";
  const auto reply = [](std::string_view time) {
    return R"({"errNum":0,"errMsg":"success","retData":{"city":"北京","time":")" +
           std::string(time) + R"(","aqi":83,"level":"良","core":"PM2.5"}})";
  };
  EXPECT_EQ(Body(target.c_str()), reply("2026-12-15 14:00:00"));

  dir_.ReplaceFile(path_, "# sample data: made up\n" + Readings("61"));
  EXPECT_TRUE(
      WaitUntil([&] { return Body(target.c_str()) == reply("2026-12-15 14:00:00（样例数据）"); }));

  dir_.ReplaceFile(path_, Readings("61"));
  EXPECT_TRUE(WaitUntil([&] { return Body(target.c_str()) == reply("2026-12-15 14:00:00"); }));
}

}  // namespace
}  // namespace hazeboard::service
