#include "pages/stale_mark.h"

#include "readings/file_bounds.h"

namespace hazeboard::service {

StaleMark StaleMarkAt(const DataSet& stationHours, std::chrono::seconds staleAfter,
                      std::chrono::system_clock::time_point now) {
  if (staleAfter.count() <= 0 || stationHours.Sample()) return {};
  // A whole hour H is older than `staleAfter` exactly when it lies before the limit rounded up.
  const std::chrono::sys_seconds before =
      std::chrono::ceil<std::chrono::hours>(ChinaTime(now) - staleAfter);
  // The limit passed the hour before `before` one second after this, in the clock's time.
  const std::chrono::sys_seconds since =
      before - std::chrono::hours{1} + staleAfter - kChinaOffset + std::chrono::seconds{1};
  return {before, since};
}

}  // namespace hazeboard::service
