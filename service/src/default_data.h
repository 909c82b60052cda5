#pragma once

#include <string>

namespace hazeboard::service {

// The readings file used when --data is not given: the sample data installed beside the binary
// (found relative to it, so an installed or merely unpacked copy answers on its own), or else
// the source tree's, for a binary run from the build tree.
std::string DefaultDataPath();

}  // namespace hazeboard::service
