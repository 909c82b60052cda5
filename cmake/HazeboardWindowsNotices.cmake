# The notices of the Windows packages: licenses/ with the licence files of every third-party
# component the install holds, and THIRD-PARTY-NOTICES.txt naming, for each, the files it is
# in, its version, its licence and where its source is. Written at the end of the install from
# what was installed, so a DLL added or dropped changes the notices with it. The libraries'
# script keeps the libraries' licence files and their index (licenses/components.tsv).
include_guard(GLOBAL)

function(hazeboard_install_windows_notices)
  set(licenses "${HAZEBOARD_WINDOWS_SDK}/licenses")
  if(NOT EXISTS "${licenses}/components.tsv")
    message(FATAL_ERROR "${licenses}/components.tsv is missing: the Windows libraries predate "
      "their notices; run scripts/build-windows-sdk again (it adds only them).")
  endif()
  # Qt's catalogue beside the program is the build machine's Debian file: its package says
  # where its licence and source are.
  execute_process(COMMAND dpkg-query -S "${HAZEBOARD_QT_TRANSLATION}"
    OUTPUT_VARIABLE owner RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HAZEBOARD_QT_TRANSLATION} belongs to no Debian package, so its "
      "licence and source cannot be named in the notices.")
  endif()
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package}=\${source:Version}" "${owner}"
    OUTPUT_VARIABLE translation_source COMMAND_ERROR_IS_FATAL ANY)
  install(CODE "
    set(HAZEBOARD_LICENSES [[${licenses}]])
    set(HAZEBOARD_PROJECT_LICENSE [[${PROJECT_SOURCE_DIR}/LICENSE]])
    set(HAZEBOARD_VERSION [[${PROJECT_VERSION}]])
    set(HAZEBOARD_TRANSLATION_SOURCE [[${translation_source}]])
    set(HAZEBOARD_TRANSLATION_COPYRIGHT [[/usr/share/doc/${owner}/copyright]])
    include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_windows_notices.cmake]])
  " COMPONENT program)
endfunction()
