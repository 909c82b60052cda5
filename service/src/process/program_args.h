#pragma once

#include <string>
#include <vector>

namespace hazeboard::service {

// The arguments the process was started with, after the program's name, as UTF-8: on Windows
// from the wide command line, since `argv` holds only what the ANSI code page can; on Linux
// `argv` as it is.
std::vector<std::string> ProgramArgs(int argc, char** argv);

}  // namespace hazeboard::service
