#include "text/time_text.h"

namespace hazeboard::service {
namespace {

void AppendDigits(std::string& out, long value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out += digits;
}

}  // namespace

std::string DateText(std::chrono::sys_days date) {
  const std::chrono::year_month_day ymd{date};
  std::string out;
  AppendDigits(out, static_cast<int>(ymd.year()), 4);
  out += '-';
  AppendDigits(out, static_cast<unsigned>(ymd.month()), 2);
  out += '-';
  AppendDigits(out, static_cast<unsigned>(ymd.day()), 2);
  return out;
}

std::string TimeText(std::chrono::sys_seconds at) {
  const auto date = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::hh_mm_ss clock{at - date};
  std::string out = DateText(date) + ' ';
  AppendDigits(out, clock.hours().count(), 2);
  out += ':';
  AppendDigits(out, clock.minutes().count(), 2);
  out += ':';
  AppendDigits(out, static_cast<long>(clock.seconds().count()), 2);
  return out;
}

}  // namespace hazeboard::service
