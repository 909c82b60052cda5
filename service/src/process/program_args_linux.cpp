#include "process/program_args.h"

namespace hazeboard::service {

std::vector<std::string> ProgramArgs(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace hazeboard::service
