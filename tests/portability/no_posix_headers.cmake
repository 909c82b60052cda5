# Fails when a source file under DIR includes a POSIX-only header, so the core and the window
# keep building with MSVC. Run as: cmake -DDIR=<folder> -P no_posix_headers.cmake
if(NOT DIR)
  message(FATAL_ERROR "usage: cmake -DDIR=<folder> -P no_posix_headers.cmake")
endif()

# Headers of POSIX and its usual companions that neither C++ nor Windows has.
set(posix_headers
  "unistd\\.h" "fcntl\\.h" "poll\\.h" "pthread\\.h" "dlfcn\\.h" "dirent\\.h" "termios\\.h"
  "netdb\\.h" "pwd\\.h" "grp\\.h" "sched\\.h" "semaphore\\.h" "spawn\\.h" "syslog\\.h"
  "strings\\.h" "libgen\\.h" "glob\\.h" "fnmatch\\.h" "wordexp\\.h" "langinfo\\.h" "iconv\\.h"
  "ifaddrs\\.h" "utime\\.h" "aio\\.h" "mqueue\\.h" "execinfo\\.h" "endian\\.h"
  "sys/[^>\"]+" "arpa/[^>\"]+" "netinet/[^>\"]+" "net/[^>\"]+")
list(JOIN posix_headers "|" alternatives)
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})[>\"]")

file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.hpp" "${DIR}/*.cpp" "${DIR}/*.cc" "${DIR}/*.in")
# The POSIX side of a platform file pair is built on POSIX systems only.
list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
set(found)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name "${DIR}" "${source}")
    list(APPEND found "${name}: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " report)
  message(FATAL_ERROR "POSIX headers in ${DIR}:\n  ${report}")
endif()
