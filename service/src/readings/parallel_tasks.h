#pragma once

#include <cstddef>
#include <functional>

namespace hazeboard::service {

// The cores this process may run on (its affinity mask), at least one.
std::size_t UsableCores();

// Runs task(0) to task(count - 1) on as many threads as there are usable cores, at most eight
// (the calling thread among them: one core, no thread is started), and returns once all have
// ended. The first exception a task throws is thrown here, after the others have run.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace hazeboard::service
