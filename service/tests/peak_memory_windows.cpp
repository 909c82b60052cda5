#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "peak_memory.h"

namespace hazeboard::service::test {

long PeakResidentKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace hazeboard::service::test
