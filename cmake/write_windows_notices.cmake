# Install-time part of HazeboardWindowsNotices.cmake: reads the installed files and writes
# licenses/ and THIRD-PARTY-NOTICES.txt into the install.
cmake_policy(VERSION 3.25)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
set(shipped)
foreach(file IN LISTS installed)
  cmake_path(GET file FILENAME name)
  list(APPEND shipped "${name}")
endforeach()

# Rows: component, Debian source=version, licence, the files it covers ("-": compiled in).
file(STRINGS "${HAZEBOARD_LICENSES}/components.tsv" rows)
list(APPEND rows
  "qt6-translations\t${HAZEBOARD_TRANSLATION_SOURCE}\tGPL-3.0-only WITH Qt-GPL-exception-1.0\tqtbase_zh_CN.qm")
# What is compiled into which file: header-only libraries, and static ones.
set(compiled_into_rapidjson hazeboard.exe)
set(compiled_into_xxhash hazeboard-service.exe)
set(compiled_into_mingw-w64 hazeboard.exe hazeboard-service.exe)
# zlib, static, in libcurl for its gzip.
set(compiled_into_zlib libcurl.dll)

set(notices "Hazeboard ${HAZEBOARD_VERSION} for Windows: third-party components

Hazeboard's own code is under the MIT licence (licenses\\hazeboard\\LICENSE). This package
also holds the components below. For each: the files of this package it is in, its version
(that of the Debian source package it was built from), its licence, and where its source is.
Its licence files are in licenses\\<component>\\; for what was built from source for this
package, build-steps.txt there holds the configure options and build steps it was built
with, which made no change to its source.
")
file(REMOVE_RECURSE "${root}/licenses")
file(MAKE_DIRECTORY "${root}/licenses/hazeboard")
file(COPY_FILE "${HAZEBOARD_PROJECT_LICENSE}" "${root}/licenses/hazeboard/LICENSE")
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(GET fields 0 component)
  list(GET fields 1 source)
  list(GET fields 2 licence)
  list(GET fields 3 files)
  string(REPLACE " " ";" files "${files}")
  list(REMOVE_ITEM files -)
  list(APPEND files ${compiled_into_${component}})
  set(covered)
  foreach(name IN LISTS files)
    if(name IN_LIST shipped)
      list(APPEND covered "${name}")
    endif()
  endforeach()
  if(NOT covered)
    continue()
  endif()
  string(REPLACE "=" ";" source_parts "${source}")
  list(GET source_parts 0 source_name)
  list(GET source_parts 1 source_version)
  string(REPLACE "+" "%2B" url_version "${source_version}")
  list(JOIN covered ", " covered)
  string(APPEND notices "
${component}
  Files:   ${covered}
  Version: ${source_version} (Debian source package ${source_name})
  Licence: ${licence}
  Source:  Debian's source package ${source_name} ${source_version}: `apt-get source ${source}`,
           or https://snapshot.debian.org/package/${source_name}/${url_version}/
  Licence files: licenses\\${component}\\
")
  if(component STREQUAL "qt6-translations")
    file(MAKE_DIRECTORY "${root}/licenses/${component}")
    file(COPY_FILE "${HAZEBOARD_TRANSLATION_COPYRIGHT}" "${root}/licenses/${component}/debian-copyright")
    file(COPY_FILE /usr/share/common-licenses/GPL-3 "${root}/licenses/${component}/GPL-3")
  else()
    file(COPY "${HAZEBOARD_LICENSES}/${component}" DESTINATION "${root}/licenses")
  endif()
  if(EXISTS "${HAZEBOARD_LICENSES}/${component}/bundled.txt")
    file(STRINGS "${HAZEBOARD_LICENSES}/${component}/bundled.txt" bundled)
    string(APPEND notices "  Bundled parts (licenses\\${component}\\qt_attribution.json):\n")
    foreach(part IN LISTS bundled)
      string(APPEND notices "    ${part}\n")
    endforeach()
  endif()
endforeach()
# Windows' Notepad wants CRLF line ends.
string(REPLACE "\n" "\r\n" notices "${notices}")
file(WRITE "${root}/THIRD-PARTY-NOTICES.txt" "${notices}")
