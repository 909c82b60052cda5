/*
 * Runs indexed tasks on a few threads that share one mutex-guarded cursor and a running total of
 * held cost. Each thread claims the next index in order and waits on the condition variable while
 * the budget would be passed. Only the first exception is kept, and it is thrown once all threads
 * have joined.
 */
#include "readings/parallel_tasks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

namespace hazeboard::service {

std::size_t UsableCores() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    std::size_t count = 0;
    // Clearing the lowest set bit each turn counts the bits of the mask. For example, 0b1011 takes
    // three turns.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
#endif
  // hardware_concurrency may return 0, hence the floor of one.
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Each worker holds what its task makes (a file's text and parse, a city's merge) at once.
constexpr std::size_t kMostWorkers = 8;

}  // namespace

void RunWithinBudget(std::span<const std::size_t> costs, std::size_t budget,
                     const std::function<void(std::size_t)>& task) {
  std::mutex mutex;
  std::condition_variable freed;
  std::size_t next = 0;
  std::size_t held = 0;
  std::exception_ptr failure;
  const auto work = [&] {
    std::unique_lock lock(mutex);
    while (next < costs.size()) {
      const std::size_t i = next;
      const std::size_t cost = costs[i];
      // A task waits only while others hold cost, so a task that alone exceeds the budget still
      // runs once nothing else does. For example, with budget 10 and 6 held, a cost of 5 waits.
      if (held != 0 && held + cost > budget) {
        freed.wait(lock);
        continue;  // `next` may have moved on meanwhile
      }
      ++next;
      held += cost;
      lock.unlock();
      try {
        task(i);
      } catch (...) {
        const std::lock_guard failed(mutex);
        if (!failure) failure = std::current_exception();
      }
      lock.lock();
      held -= cost;
      freed.notify_all();
    }
  };
  {
    // A jthread joins when destroyed, so leaving this block waits for every helper before failure
    // is read.
    std::vector<std::jthread> helpers;
    const std::size_t threads = std::min({UsableCores(), kMostWorkers, costs.size()});
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no thread to be had: fewer do the work
      }
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  // With every cost zero, held never rises above 0, so no task waits.
  const std::vector<std::size_t> free(count, 0);
  RunWithinBudget(free, 0, task);
}

}  // namespace hazeboard::service
