#include "http/cache_validators.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>

namespace hazeboard::service {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void AppendHex(std::string& out, std::uint64_t value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view WithoutWeakPrefix(std::string_view tag) {
  return tag.starts_with("W/") ? tag.substr(2) : tag;
}

}  // namespace

std::string StrongEtag(std::string_view body) {
  const XXH128_hash_t hash = XXH3_128bits(body.data(), body.size());
  std::string tag = "\"";
  AppendHex(tag, hash.high64);
  AppendHex(tag, hash.low64);
  tag += '"';
  return tag;
}

// By the calendar of <chrono>: gmtime_r is POSIX's, and mingw has it only on request.
std::string HttpDate(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto days = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss clock{seconds - days};
  std::string text(kDays[std::chrono::weekday{days}.c_encoding()]);
  text += ", ";
  AppendTwoDigits(text, static_cast<int>(static_cast<unsigned>(date.day())));
  text += ' ';
  text += kMonths[static_cast<unsigned>(date.month()) - 1];
  text += ' ';
  text += std::to_string(static_cast<int>(date.year()));
  text += ' ';
  AppendTwoDigits(text, static_cast<int>(clock.hours().count()));
  text += ':';
  AppendTwoDigits(text, static_cast<int>(clock.minutes().count()));
  text += ':';
  AppendTwoDigits(text, static_cast<int>(clock.seconds().count()));
  text += " GMT";
  return text;
}

std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": every field at a fixed offset.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  std::size_t month = 0;
  while (month < kMonths.size() && kMonths[month] != text.substr(8, 3)) ++month;
  const auto day = Number(text.substr(5, 2));
  const auto year = Number(text.substr(12, 4));
  const auto hour = Number(text.substr(17, 2));
  const auto minute = Number(text.substr(20, 2));
  const auto second = Number(text.substr(23, 2));
  if (month == kMonths.size() || !day || !year || !hour || !minute || !second || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(month + 1)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
         std::chrono::seconds{*second};
}

bool EtagListMatches(std::string_view list, std::string_view etag, TagComparison comparison) {
  if (TrimSpaces(list) == "*") return true;
  const bool strong = comparison == TagComparison::Strong;
  if (strong && etag.starts_with("W/")) return false;
  const std::string_view wanted = WithoutWeakPrefix(etag);
  // Entity tags cannot hold a comma, so the list splits at every one.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = TrimSpaces(list.substr(0, comma));
    if (!item.empty() && !(strong && item.starts_with("W/")) && WithoutWeakPrefix(item) == wanted) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

ConditionVerdict EvaluateConditions(const RequestConditions& conditions,
                                    const ReplyValidators& validators,
                                    std::chrono::system_clock::time_point now) {
  // Without a tag of its own a reply is named by "*" alone, which no quoted tag can equal.
  const std::string_view etag = validators.etag.value_or("");
  const auto anyNames = [&](const std::vector<std::string_view>& lists, TagComparison comparison) {
    return std::any_of(lists.begin(), lists.end(), [&](std::string_view list) {
      return EtagListMatches(list, etag, comparison);
    });
  };
  // The date of a field sent once with a valid date, for a reply with Last-Modified.
  const auto dateOf = [&](const std::vector<std::string_view>& values) {
    const bool dated =
        values.size() == 1 && validators.loadedAt != std::chrono::system_clock::time_point{};
    return dated ? ParseHttpDate(values.front()) : std::nullopt;
  };
  // The time the reply sends: a load ahead of the clock (set back since) counts as now.
  const auto loaded = std::chrono::floor<std::chrono::seconds>(std::min(validators.loadedAt, now));
  const auto changedAfter = [&](std::chrono::system_clock::time_point date) {
    return loaded > date || (validators.secondShared && loaded == date);
  };

  if (!conditions.ifMatch.empty()) {
    if (!anyNames(conditions.ifMatch, TagComparison::Strong)) {
      return ConditionVerdict::PreconditionFailed;
    }
  } else if (const auto date = dateOf(conditions.ifUnmodifiedSince); date && changedAfter(*date)) {
    return ConditionVerdict::PreconditionFailed;
  }
  if (!conditions.ifNoneMatch.empty()) {
    return anyNames(conditions.ifNoneMatch, TagComparison::Weak) ? ConditionVerdict::NotModified
                                                                 : ConditionVerdict::Send;
  }
  const auto date = dateOf(conditions.ifModifiedSince);
  return date && *date <= now && !changedAfter(*date) ? ConditionVerdict::NotModified
                                                      : ConditionVerdict::Send;
}

}  // namespace hazeboard::service
