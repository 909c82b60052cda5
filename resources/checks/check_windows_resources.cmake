# Compiles hazeboard.rc with windres, then reads the object back as text to
# confirm what Windows will see. Run from resources/ with WINDRES, PREPROCESSOR, OUTPUT.
execute_process(
  COMMAND "${WINDRES}" "--preprocessor=${PREPROCESSOR}"
          --preprocessor-arg=-xc --preprocessor-arg=-undef --preprocessor-arg=-DRC_INVOKED
          -i hazeboard.rc -o "${OUTPUT}" -O coff
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not compile hazeboard.rc")
endif()

execute_process(COMMAND "${WINDRES}" -i "${OUTPUT}" -O rc
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not read back ${OUTPUT}")
endif()

foreach(wanted
    "\"MAINICON\" 14"
    "Has 2 elements"
    "FILEVERSION 1, 0, 0, 0"
    "PRODUCTVERSION 1, 0, 0, 0"
    "VALUE \"Translation\", 0x409, 1252"
    "1 24 /\\* RT_MANIFEST \\*/")
  if(NOT dump MATCHES "${wanted}")
    message(FATAL_ERROR "compiled resources lack: ${wanted}")
  endif()
endforeach()
if(dump MATCHES "StringFileInfo")
  message(FATAL_ERROR "the version resource must not carry strings")
endif()
