#pragma once

#include <cstddef>

namespace hazeboard::test {

// Bytes the C heap holds in blocks in use, large blocks included: glibc's count on Linux,
// a walk of the CRT heap on Windows.
std::size_t HeapInUse();

}  // namespace hazeboard::test
