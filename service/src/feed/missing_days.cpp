#include "feed/missing_days.h"

#include <algorithm>
#include <utility>

namespace hazeboard::service {
namespace {

constexpr std::chrono::minutes kLongestWait{24 * 60};

}  // namespace

MissingDays::MissingDays(std::chrono::minutes firstWait, std::size_t mostPerRound)
    : firstWait_(std::min(firstWait, kLongestWait)), mostPerRound_(mostPerRound) {}

std::vector<std::string> MissingDays::ToAsk(const std::vector<std::string>& names,
                                            std::chrono::system_clock::time_point now) {
  std::map<std::string, Wait> still;
  std::vector<std::string> ask;
  std::size_t again = 0;
  for (const std::string& name : names) {
    if (const auto missed = missed_.find(name); missed != missed_.end()) {
      still.insert(*missed);
      if (now < missed->second.next || again == mostPerRound_) continue;
      ++again;
      // Asked now: one that then fails otherwise than missing waits too, so that it does not
      // take a slot every round from the days behind it.
      still[name].next = now + missed->second.length;
    }
    ask.push_back(name);
  }
  missed_ = std::move(still);
  return ask;
}

void MissingDays::Missed(const std::string& name, std::chrono::system_clock::time_point now) {
  const auto [missed, first] = missed_.try_emplace(name, Wait{now, firstWait_});
  if (!first) missed->second.length = std::min(missed->second.length * 2, kLongestWait);
  missed->second.next = now + missed->second.length;
}

void MissingDays::Found(const std::string& name) { missed_.erase(name); }

}  // namespace hazeboard::service
