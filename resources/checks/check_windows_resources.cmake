# Compiles the configured hazeboard.rc with windres, then reads the object's version resource
# back as Explorer shows it, to confirm what Windows will see. Run with WINDRES, PREPROCESSOR,
# RC, RESOURCES (the folder of its icon and manifest), OUTPUT, PROPERTIES (the reader) and
# VERSION (the project's).
execute_process(
  COMMAND "${WINDRES}" "--preprocessor=${PREPROCESSOR}"
          --preprocessor-arg=-xc --preprocessor-arg=-undef --preprocessor-arg=-DRC_INVOKED
          "--include-dir=${RESOURCES}" -i "${RC}" -o "${OUTPUT}" -O coff
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not compile ${RC}")
endif()

execute_process(COMMAND "${WINDRES}" -i "${OUTPUT}" -O rc
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not read back ${OUTPUT}")
endif()
foreach(wanted "\"MAINICON\" 14" "Has 2 elements" "1 24 /\\* RT_MANIFEST \\*/")
  if(NOT dump MATCHES "${wanted}")
    message(FATAL_ERROR "compiled resources lack: ${wanted}")
  endif()
endforeach()

execute_process(COMMAND "${PROPERTIES}" "${WINDRES}" "${OUTPUT}"
  OUTPUT_VARIABLE properties COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" properties "${properties}")
set(expected
  "FILEVERSION=${VERSION}.0" "PRODUCTVERSION=${VERSION}.0"
  "080404B0/CompanyName=The Hazeboard developers"
  "080404B0/FileDescription=空气质量查询"
  "080404B0/FileVersion=${VERSION}"
  "080404B0/InternalName=hazeboard"
  "080404B0/LegalCopyright=Copyright © 2026 The Hazeboard developers"
  "080404B0/OriginalFilename=hazeboard.exe"
  "080404B0/ProductName=Hazeboard"
  "080404B0/ProductVersion=${VERSION}"
  "Translation=0804 04B0")
if(NOT properties STREQUAL expected)
  string(REPLACE ";" "\n  " properties "${properties}")
  message(FATAL_ERROR "the version resource reads:\n  ${properties}")
endif()
