# hazeboard.manifest is well-formed and asks for exactly what the program needs:
# Common Controls 6, no elevation, Windows 10/11 as its systems, and no DPI settings.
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
    "uiAccess=\"false\""
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
  string(FIND "${manifest}" "${wanted}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "hazeboard.manifest lacks ${wanted}")
  endif()
endforeach()
foreach(unwanted dpiAware)
  string(FIND "${manifest}" "${unwanted}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "hazeboard.manifest must not contain ${unwanted}")
  endif()
endforeach()
