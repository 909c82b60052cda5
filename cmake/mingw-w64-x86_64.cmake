# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads, so std::thread works),
# against the Windows libraries that scripts/build-windows-sdk installs into HAZEBOARD_WINDOWS_SDK.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT HAZEBOARD_WINDOWS_SDK AND DEFINED ENV{HAZEBOARD_WINDOWS_SDK})
  set(HAZEBOARD_WINDOWS_SDK "$ENV{HAZEBOARD_WINDOWS_SDK}")
endif()
if(NOT HAZEBOARD_WINDOWS_SDK)
  message(FATAL_ERROR "HAZEBOARD_WINDOWS_SDK names no prefix of Windows libraries: "
                      "`make windows-sdk` builds one, `scripts/build-windows-sdk --prefix` names it")
endif()
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HAZEBOARD_WINDOWS_SDK)

# Libraries, headers and packages only from the mingw sysroot and the prefix; programs
# (moc, rcc, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HAZEBOARD_WINDOWS_SDK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
