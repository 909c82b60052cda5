#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace hazeboard::service {

// The backfill's days the archive did not have. Each is asked for again once its wait is over,
// the wait doubling from `firstWait` up to a day, and no more than `mostPerRound` of them in
// one round, so that a month the archive never had costs a round a few requests.
class MissingDays {
 public:
  MissingDays(std::chrono::minutes firstWait, std::size_t mostPerRound);

  // Of the backfill's files not in place (`names`, in the order asked), those to ask for in a
  // round at `now`: each never missed, and the missed ones that are due, up to the bound; a
  // missed one asked waits again, whatever its answer.
  // Missed files no longer among `names` are forgotten.
  std::vector<std::string> ToAsk(const std::vector<std::string>& names,
                                 std::chrono::system_clock::time_point now);
  // The archive answered that it does not have `name`.
  void Missed(const std::string& name, std::chrono::system_clock::time_point now);
  // `name` is in place now.
  void Found(const std::string& name);

 private:
  struct Wait {
    std::chrono::system_clock::time_point next;
    std::chrono::minutes length;
  };

  std::chrono::minutes firstWait_;
  std::size_t mostPerRound_;
  std::map<std::string, Wait> missed_;
};

}  // namespace hazeboard::service
