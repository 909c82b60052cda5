// /api/v1/history and /api/v1/daily over the sample data: each city's newest hour agrees with
// the program's reply, and a full day agrees with a plain computation over its hours.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "http_client.h"
#include "index/breakpoints.h"
#include "index/grade.h"
#include "running_service.h"
#include "text/form_value.h"

namespace hazeboard::service {
namespace {

// The one whole day of the sample data.
constexpr const char* kFullDay = "2026-12-14";

// Records a non-fatal failure showing the first 200 characters of the body when it does not parse,
// and returns the document either way, so the caller carries on.
rapidjson::Document Parsed(const std::string& body) {
  rapidjson::Document document;
  document.Parse(body.c_str(), body.size());
  EXPECT_FALSE(document.HasParseError()) << body.substr(0, 200);
  return document;
}

// One line of the sample readings, its values in tenths (the file's finest step).
struct SampleRow {
  // Its first ten characters are matched against kFullDay, and characters 11 and 12 are read as
  // the hour.
  std::string time;
  // One entry per column after city and time, seven in all because each line is padded or cut to
  // nine cells; an empty cell gives nullopt. Entries 0 to 4 feed the 24-hour means, and entry 5
  // the ozone hours.
  std::vector<std::optional<std::int64_t>> tenths;  // pm2_5 ... o3_8h
};

// Groups the rows by the first cell in file order, skipping blank lines, '#' lines and the "city,"
// header. If the file cannot be opened, the loop never runs and the map is empty, so the 190-city
// assertion fails.
std::map<std::string, std::vector<SampleRow>> ReadSample() {
  std::ifstream file(HAZEBOARD_SAMPLE_READINGS);
  std::map<std::string, std::vector<SampleRow>> cities;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("city,")) continue;
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    // Pads short lines with empty cells, which read as missing values, and drops any cells past
    // the ninth.
    fields.resize(9);
    SampleRow row{fields[1], {}};
    for (std::size_t i = 2; i < fields.size(); ++i) {
      if (fields[i].empty()) {
        row.tenths.emplace_back();
      } else {
        // Scales to tenths and rounds. For example, "35.26" gives 352.6, which rounds to 353, and
        // "7" gives 70.
        row.tenths.emplace_back(std::llround(std::stod(fields[i]) * 10));
      }
    }
    cities[fields[0]].push_back(row);
  }
  return cities;
}

class SampleHistory : public ::testing::Test {
 protected:
  // The service runs on the same file the test reads, so both sides see the same hours.
  SampleHistory() : service_(HAZEBOARD_SAMPLE_READINGS), sample_(ReadSample()) {}

  // With no reply at all, this parses an empty body, which adds a parse failure to the status
  // failure.
  rapidjson::Document Json(const std::string& target) {
    const auto reply = test::Get(service_.Port(), target);
    EXPECT_TRUE(reply && reply->status == 200) << target;
    return Parsed(reply ? reply->body : "");
  }

  test::RunningService service_;
  std::map<std::string, std::vector<SampleRow>> sample_;
};

TEST_F(SampleHistory, NewestHourAgreesWithTheProgramsReply) {
  ASSERT_EQ(sample_.size(), 190u);
  for (const auto& [city, rows] : sample_) {
    const auto aqi = Json("/microservice/aqi?city=" + EncodeFormComponent(city));
    const auto history = Json("/api/v1/history?city=" + EncodeFormComponent(city));
    const auto& hours = history["hours"];
    ASSERT_EQ(hours.Size(), 72u) << city;
    // The last of the 72 hours is taken as the newest.
    const auto& newest = hours[hours.Size() - 1];
    EXPECT_STREQ(history["city"].GetString(), city.c_str());
    // For an errNum 3 reply, only the newest hour's aqi is checked for null; time, level and core
    // are not compared.
    if (aqi["errNum"].GetInt() == 3) {
      EXPECT_TRUE(newest["aqi"].IsNull()) << city;
      continue;
    }
    const auto& ret = aqi["retData"];
    // The shipped data is sample data: the program's reply says so after the time.
    EXPECT_EQ(std::string(newest["time"].GetString()) + "（样例数据）", ret["time"].GetString())
        << city;
    EXPECT_EQ(newest["aqi"].GetInt(), ret["aqi"].GetInt()) << city;
    EXPECT_STREQ(newest["level"].GetString(), ret["level"].GetString()) << city;
    EXPECT_STREQ(newest["core"].GetString(), ret["core"].GetString()) << city;
  }
}

// Rounds num/den to a whole number, ties to even.
std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den) {
  // Meant for num ≥ 0 and den > 0. For 35/10: whole is 3 and twice is 10, which equals den, and 3
  // is odd, so the result is 4. For 25/10 it is 2, and for 26/10 twice is 12 > 10, so the result
  // is 3.
  const std::int64_t whole = num / den;
  const std::int64_t twice = 2 * (num % den);
  return twice > den || (twice == den && whole % 2 == 1) ? whole + 1 : whole;
}

// What a day's value should be, in the reply's decimal text, or "" for none.
struct Expected {
  std::optional<std::int64_t> value;  // in tenths
  std::string column;
  // The breakpoint row whose sub-index the test computes and compares with the reply's "_iaqi"
  // field.
  std::span<const int> row;  // the breakpoints it is read against
};

// A pollutant gets a value only with at least 20 hours present. Its mean is rounded half-even to
// whole units, except CO to one decimal. For example, pm2_5 summing 8130 tenths over 24 hours
// gives RoundHalfEven(8130, 240): 33 remainder 210, twice 420 > 240, so 34, stored as 340.
std::vector<Expected> PlainDay(const std::vector<SampleRow>& rows) {
  // One slot per hour of the day; a later row with the same hour replaces the earlier one.
  std::vector<std::optional<std::int64_t>> o3(24);
  std::vector<Expected> expected;
  const BreakpointTable& table = BreakpointsOf(Standard::Hj633_2012);
  const char* columns[] = {"pm2_5", "pm10", "so2", "no2", "co"};
  const std::span<const int> rows24h[] = {table.pm2_5_24h, table.pm10_24h, table.so2_24h,
                                          table.no2_24h, table.co_24h};
  for (std::size_t p = 0; p < 5; ++p) {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (const SampleRow& row : rows) {
      if (row.tenths[p]) {
        sum += *row.tenths[p];
        ++count;
      }
    }
    // CO is divided by count alone, so 230 tenths over 23 hours gives 10 tenths, which is 1.0.
    const std::int64_t step = p == 4 ? 1 : 10;  // CO keeps one decimal
    expected.push_back(
        {count >= 20 ? std::optional(RoundHalfEven(sum, count * step) * step) : std::nullopt,
         columns[p], rows24h[p]});
  }
  std::int64_t o3Hours = 0;
  for (const SampleRow& row : rows) {
    const int hour = std::stoi(row.time.substr(11, 2));
    o3[static_cast<std::size_t>(hour)] = row.tenths[5];
    // This counts rows with ozone, not distinct hours, so repeated hours count twice.
    if (row.tenths[5]) ++o3Hours;
  }
  std::optional<std::int64_t> max1h;
  for (const auto& v : o3) {
    // The first present hour starts the maximum. If no hour has ozone, max1h stays nullopt.
    if (v) max1h = std::max(max1h.value_or(0), *v);
  }
  // 8-hour means of at least 6 hours, within the day, at least 14 of them.
  double max8h = -1;
  int windows = 0;
  std::int64_t bestSum = 0;
  // bestSum and bestCount are read only once windows reach 14, so these starting values are never
  // used as a result.
  std::int64_t bestCount = 1;
  // Seventeen windows, starting at hours 0 to 16, so none runs past midnight.
  for (std::size_t start = 0; start + 8 <= 24; ++start) {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::size_t h = start; h < start + 8; ++h) {
      if (o3[h]) {
        sum += *o3[h];
        ++count;
      }
    }
    if (count < 6) continue;
    ++windows;
    // A strict comparison keeps the earliest window when two means tie.
    if (static_cast<double>(sum) / static_cast<double>(count) > max8h) {
      max8h = static_cast<double>(sum) / static_cast<double>(count);
      bestSum = sum;
      bestCount = count;
    }
  }
  // Both ozone values need 20 ozone rows; the 8-hour value also needs 14 qualifying windows.
  const bool ozone = o3Hours >= 20;
  expected.push_back({ozone ? max1h : std::nullopt, "o3_1h_max", table.o3_1h});
  expected.push_back({ozone && windows >= 14
                          ? std::optional(RoundHalfEven(bestSum, bestCount * 10) * 10)
                          : std::nullopt,
                      "o3_8h_max", table.o3_8h});
  return expected;
}

TEST_F(SampleHistory, AFullDayAgreesWithAPlainComputationOverItsHours) {
  for (const auto& [city, rows] : sample_) {
    std::vector<SampleRow> day;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(day),
                 [](const SampleRow& row) { return row.time.starts_with(kFullDay); });
    // The test asks for two days and expects the first entry to be the full day.
    const auto daily = Json("/api/v1/daily?city=" + EncodeFormComponent(city) + "&days=2");
    const auto& days = daily["days"];
    ASSERT_EQ(days.Size(), 2u) << city;
    const auto& reply = days[0];
    ASSERT_STREQ(reply["date"].GetString(), kFullDay);
    for (const Expected& e : PlainDay(day)) {
      const auto& got = reply[e.column.c_str()];
      if (!e.value) {
        EXPECT_TRUE(got.IsNull()) << city << ' ' << e.column;
        continue;
      }
      ASSERT_TRUE(got.IsNumber()) << city << ' ' << e.column;
      // The reply's decimal is scaled back to tenths, so a CO value of 0.9 compares as 9.
      EXPECT_EQ(std::llround(got.GetDouble() * 10), *e.value) << city << ' ' << e.column;
      // The tenths value is passed as the pair {tenths, 10}.
      const auto index = IndexOnRow(e.row, {*e.value, 10});
      const auto& gotIndex = reply[(e.column + "_iaqi").c_str()];
      if (index) {
        EXPECT_EQ(gotIndex.GetInt(), *index) << city << ' ' << e.column;
      } else {
        // When the row gives no index, the reply may hold either null or 500.
        EXPECT_TRUE(gotIndex.IsNull() || gotIndex.GetInt() == 500) << city << ' ' << e.column;
      }
    }
    // The day's index is the largest sub-index, as the reply lists them.
    int highest = -1;
    for (const char* column : {"pm2_5_iaqi", "pm10_iaqi", "so2_iaqi", "no2_iaqi", "co_iaqi",
                               "o3_1h_max_iaqi", "o3_8h_max_iaqi"}) {
      // Null sub-indexes fail IsInt and are left out of the maximum, so highest stays -1 when all
      // are null.
      if (reply[column].IsInt()) highest = std::max(highest, reply[column].GetInt());
    }
    if (highest < 0) {
      EXPECT_TRUE(reply["aqi"].IsNull()) << city;
    } else {
      EXPECT_EQ(reply["aqi"].GetInt(), highest) << city;
      // The level must be the name GradeOf gives for that highest sub-index.
      EXPECT_STREQ(reply["level"].GetString(), std::string(GradeOf(highest).name).c_str());
    }
  }
}

}  // namespace
}  // namespace hazeboard::service
