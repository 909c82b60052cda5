# A cross build for Windows runs its programs under Wine: gtest's test discovery, ctest's
# tests and the window's end-to-end check. The build tree has a Wine prefix of its own, and
# one Wine server, held for the whole test run, spares each test the server's start-up.
include_guard(GLOBAL)

find_program(HAZEBOARD_WINE wine REQUIRED)
find_program(HAZEBOARD_WINESERVER wineserver REQUIRED)

# Wine finds DLLs along WINEPATH, a list with ";" as CMake's: the mingw runtime's (libstdc++,
# libgcc, winpthread), asked from the compiler, and the libraries' in the prefix's bin/.
include(HazeboardWindowsRuntime)
hazeboard_mingw_runtime_dirs(runtime_dirs)
set(wine_path)
foreach(dir IN LISTS runtime_dirs)
  list(APPEND wine_path "Z:${dir}")
endforeach()
list(APPEND wine_path "Z:${HAZEBOARD_WINDOWS_SDK}/bin")
set(qt_plugin_path "Z:${HAZEBOARD_WINDOWS_SDK}/plugins")
function(hazeboard_configure_wine_run script wine_prefix)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine-run.in" "${script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endfunction()
hazeboard_configure_wine_run("${PROJECT_BINARY_DIR}/wine-run" "${PROJECT_BINARY_DIR}/wine")
set(HAZEBOARD_WINE_RUN "${PROJECT_BINARY_DIR}/wine-run")
# The window's end-to-end test has a prefix of its own, so it can end its own Wine server and
# nothing it starts on its X server outlives that server inside the fixture's.
hazeboard_configure_wine_run("${PROJECT_BINARY_DIR}/wine-run-window"
                             "${PROJECT_BINARY_DIR}/wine-window")
set(HAZEBOARD_WINE_WINDOW_RUN "${PROJECT_BINARY_DIR}/wine-run-window")
set(CMAKE_CROSSCOMPILING_EMULATOR "${HAZEBOARD_WINE_RUN}")

# Tests that run Windows programs require this fixture: one Wine server for the test run.
function(hazeboard_add_wine_server_fixture)
  add_test(NAME wine.server_start COMMAND "${HAZEBOARD_WINE_RUN}" --server-start)
  add_test(NAME wine.server_stop COMMAND "${HAZEBOARD_WINE_RUN}" --server-stop)
  set_tests_properties(wine.server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
  set_tests_properties(wine.server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 30)
endfunction()
