#include <sys/resource.h>

#include "peak_memory.h"

namespace hazeboard::service::test {

long PeakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace hazeboard::service::test
