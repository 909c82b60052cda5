# hazeboard.manifest and hazeboard-service.manifest are well-formed and ask for exactly what
# each program needs: no elevation and Windows 10/11 as their systems, Common Controls 6 for the
# window's dialogs, and no DPI settings. Run from resources/ with XMLLINT.
set(wanted_common
    "level=\"asInvoker\""
    "uiAccess=\"false\""
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
set(wanted_hazeboard
    "name=\"Microsoft.Windows.Common-Controls\""
    "version=\"6.0.0.0\""
    "publicKeyToken=\"6595b64144ccf1df\"")
set(wanted_hazeboard-service)
foreach(program IN ITEMS hazeboard hazeboard-service)
  set(file ${program}.manifest)
  execute_process(COMMAND "${XMLLINT}" --noout ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} is not well-formed XML")
  endif()
  file(READ ${file} manifest)
  foreach(wanted IN LISTS wanted_common wanted_${program})
    string(FIND "${manifest}" "${wanted}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${file} lacks ${wanted}")
    endif()
  endforeach()
  string(FIND "${manifest}" dpiAware found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${file} must not contain dpiAware")
  endif()
endforeach()
