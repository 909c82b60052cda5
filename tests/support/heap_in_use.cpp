#include "support/heap_in_use.h"

#include <malloc.h>

namespace hazeboard::test {

#ifdef _WIN32
std::size_t HeapInUse() {
  std::size_t total = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) total += entry._size;
  }
  return total;
}
#else
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif

}  // namespace hazeboard::test
