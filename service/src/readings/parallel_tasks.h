#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace hazeboard::service {

// The cores this process may run on (its affinity mask), at least one.
std::size_t UsableCores();

// Runs task(0) to task(count - 1) on as many threads as there are usable cores, at most eight
// (the calling thread among them: one core, no thread is started), and returns once all have
// ended. The first exception a task throws is thrown here, after the others have run.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

// The same for tasks that each hold about `costs[i]` bytes while they run: the tasks start
// in order, a task waits while those running hold more than `budget` with it, and one alone
// always runs, so what is held at once stays within the budget or one task's cost.
void RunWithinBudget(std::span<const std::size_t> costs, std::size_t budget,
                     const std::function<void(std::size_t)>& task);

}  // namespace hazeboard::service
