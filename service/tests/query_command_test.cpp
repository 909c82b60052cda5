// The program's own query command against the service on the shipped sample data.
#include "query/query_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_service.h"

namespace hazeboard::service {
namespace {

// Stands in for the window: the report area appends each line with a line break.
struct ReportArea final : hazeboard::QueryWindow {
  std::u16string area;
  std::vector<std::u16string> messages;

  std::u16string CityText() override { return u"北京"; }
  void SetReportText(const std::u16string& text) override { area = text; }
  void ClearReport() override { area.clear(); }
  void AddReportLine(const std::u16string& line) override { area += line + u"\r\n"; }
  void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
  void ProcessPendingMessages() override {}
};

TEST(QueryCommand, ShowsBeijingsReportFromTheSampleData) {
  test::RunningService service(HAZEBOARD_SAMPLE_READINGS);
  ReportArea window;
  hazeboard::RunQueryCommand(window, service.Host());
  // The sample's last 北京 row (14:00) is PM2.5 59, PM10 95, SO2 15, NO2 33, CO 1.0, O3 48,
  // O3_8h 28: PM2.5 leads with 50 + 50 * 24 / 40 = 80; PM10 follows with 73. The time says
  // the values are made up.
  EXPECT_EQ(window.area,
            u"城市 :北京\r\n空气质量指数 :80\r\n空气等级 :良\r\n首要污染物 :PM2.5\r\n"
            u"数据采集时间 :2026-12-15 14:00:00（样例数据）\r\n");
  EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace hazeboard::service
