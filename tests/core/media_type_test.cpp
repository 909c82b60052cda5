#include "query/media_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace hazeboard {
namespace {

struct ParseCase {
  std::string_view input;
  std::optional<MediaType> expected;
};

TEST(ParseMediaType, ReadsTypeSubtypeAndParameters) {
  const ParseCase cases[] = {
      {"text/html", MediaType{"text", "html", {}}},
      {"Text/HTML; Charset=UTF-8", MediaType{"text", "html", {{"charset", "UTF-8"}}}},
      {" text / plain ;  charset = utf-8 ;format=flowed ",
       MediaType{"text", "plain", {{"charset", "utf-8"}, {"format", "flowed"}}}},
      {"\tapplication/json;charset=\"utf-8\"",
       MediaType{"application", "json", {{"charset", "utf-8"}}}},
      {R"(text/plain; title="a \"b\" \\ c;d")",
       MediaType{"text", "plain", {{"title", R"(a "b" \ c;d)"}}}},
      {R"(text/plain; charset="")", MediaType{"text", "plain", {{"charset", ""}}}},
      {"\"text/plain; charset=utf-8\"", MediaType{"text", "plain", {{"charset", "utf-8"}}}},
      {"text/html;;charset=utf-8;", MediaType{"text", "html", {{"charset", "utf-8"}}}},
      {"image/svg+xml", MediaType{"image", "svg+xml", {}}},
      {"", std::nullopt},
      {"text", std::nullopt},
      {"text/", std::nullopt},
      {"/html", std::nullopt},
      {"te xt/html", std::nullopt},
      {"text/ht@ml", std::nullopt},
      {"text/html charset=utf-8", std::nullopt},
      {"text/html; charset", std::nullopt},
      {"text/html; charset=", std::nullopt},
      {"text/html; =utf-8", std::nullopt},
      {"text/html; charset=\"utf-8", std::nullopt},
      {"text/html; charset=\"utf-8\"x", std::nullopt},
      {"text/html; charset=\"utf\x01-8\"", std::nullopt},
      {"text/html; charset=utf-8\"", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ParseMediaType(c.input), c.expected);
  }
}

TEST(ParseMediaType, FirstParameterOfANameCounts) {
  const std::optional<MediaType> parsed =
      ParseMediaType("text/plain; CHARSET=koi8-r; charset=utf-8");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Parameter("charset"), "koi8-r");
  EXPECT_EQ(parsed->Parameter("format"), std::nullopt);
}

}  // namespace
}  // namespace hazeboard
