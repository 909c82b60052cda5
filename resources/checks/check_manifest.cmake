# hazeboard.manifest is well-formed and asks for exactly what the program needs:
# Common Controls 6 and no elevation, with no DPI or OS-compatibility settings.
# Run from resources/ with XMLLINT.
execute_process(COMMAND "${XMLLINT}" --noout hazeboard.manifest RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "hazeboard.manifest is not well-formed XML")
endif()

file(READ hazeboard.manifest manifest)
foreach(wanted
    "name=\"Microsoft.Windows.Common-Controls\""
    "version=\"6.0.0.0\""
    "publicKeyToken=\"6595b64144ccf1df\""
    "level=\"asInvoker\""
    "uiAccess=\"false\"")
  string(FIND "${manifest}" "${wanted}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "hazeboard.manifest lacks ${wanted}")
  endif()
endforeach()
foreach(unwanted dpiAware compatibility supportedOS)
  string(FIND "${manifest}" "${unwanted}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "hazeboard.manifest must not contain ${unwanted}")
  endif()
endforeach()
