# Installs what a Windows program needs beside it: the Qt plugins it loads at run time and
# every DLL that it or those plugins import, found from their import tables at install time
# (so no list of DLLs is kept by hand). Windows' own DLLs stay out.
include_guard(GLOBAL)

# Sets <var> to the folders of the mingw compiler's runtime DLLs (libstdc++, libgcc,
# winpthread), as the compiler itself names them.
function(hazeboard_mingw_runtime_dirs var)
  set(dirs)
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    cmake_path(GET dll_path PARENT_PATH dir)
    cmake_path(NORMAL_PATH dir)
    list(APPEND dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${var} "${dirs}" PARENT_SCOPE)
endfunction()

# hazeboard_install_windows_runtime(TARGET <exe> COMPONENT <component> [QT_PLUGINS])
# QT_PLUGINS: the program is a Qt window and brings the plugins it needs.
function(hazeboard_install_windows_runtime)
  cmake_parse_arguments(PARSE_ARGV 0 arg "QT_PLUGINS" "TARGET;COMPONENT" "")
  # The platform plugin opens windows at all; the style gives them the native look. Qt looks
  # for both in platforms/ and styles/ beside the program.
  set(plugin_files)
  if(arg_QT_PLUGINS)
    set(plugins Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)
    set(plugin_dirs platforms styles)
    foreach(plugin dir IN ZIP_LISTS plugins plugin_dirs)
      install(FILES $<TARGET_FILE:${plugin}> DESTINATION "${CMAKE_INSTALL_BINDIR}/${dir}"
              COMPONENT ${arg_COMPONENT})
      list(APPEND plugin_files $<TARGET_FILE:${plugin}>)
    endforeach()
    set(plugin_files MODULES ${plugin_files})
  endif()

  # Where the imported DLLs are: the Windows libraries' bin/ and, for a mingw build, the
  # folders of the compiler's runtime (libstdc++, libgcc, winpthread).
  set(search_dirs)
  if(HAZEBOARD_WINDOWS_SDK)
    list(APPEND search_dirs "${HAZEBOARD_WINDOWS_SDK}/bin")  # libmicrohttpd's, among others
  endif()
  foreach(target IN ITEMS Qt6::Core CURL::libcurl ICU::uc)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
    if(NOT location)
      get_target_property(location ${target} IMPORTED_LOCATION)
    endif()
    if(location MATCHES "\\.dll$")
      cmake_path(GET location PARENT_PATH dir)
      list(APPEND search_dirs "${dir}")
    endif()
  endforeach()
  # ICU's import library names no DLL: its DLLs sit in the prefix's bin/.
  if(TARGET ICU::uc)
    get_target_property(icu_include ICU::uc INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS icu_include)
      cmake_path(GET dir PARENT_PATH prefix)
      list(APPEND search_dirs "${prefix}/bin")
    endforeach()
  endif()
  if(MINGW)
    hazeboard_mingw_runtime_dirs(runtime_dirs)
    list(APPEND search_dirs ${runtime_dirs})
  endif()
  list(REMOVE_DUPLICATES search_dirs)

  # Windows' own DLLs are those a Windows installation has: System32 on Windows, and Wine's
  # builds of them when cross-building. An import found in neither is a missing DLL.
  if(CMAKE_HOST_WIN32)
    set(system_dirs "$ENV{SystemRoot}/System32")
  else()
    set(system_dirs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows)
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(objdump "${CMAKE_OBJDUMP}")
    if(NOT objdump)
      find_program(objdump x86_64-w64-mingw32-objdump REQUIRED)
    endif()
    set(platform_settings "
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
      set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND [[${objdump}]])")
  endif()

  # Windows matches DLL names in any case, and CMake looks an import up by its name in
  # lower case; on a case-sensitive host Qt6Core.dll is then found through a lower-case link.
  set(lookup_dirs "${search_dirs}")
  if(NOT CMAKE_HOST_WIN32)
    set(links "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}-dll-names")
    set(lookup_dirs "${links}")
    set(lowercase_links "
      file(REMOVE_RECURSE [[${links}]])
      file(MAKE_DIRECTORY [[${links}]])
      foreach(dir IN ITEMS ${search_dirs})
        file(GLOB dlls \"\${dir}/*.dll\")
        foreach(dll IN LISTS dlls)
          cmake_path(GET dll FILENAME name)
          string(TOLOWER \"\${name}\" name)
          if(NOT EXISTS \"${links}/\${name}\")
            file(CREATE_LINK \"\${dll}\" \"${links}/\${name}\" SYMBOLIC)
          endif()
        endforeach()
      endforeach()")
  endif()

  install(CODE "
    ${platform_settings}
    ${lowercase_links}
    file(GET_RUNTIME_DEPENDENCIES
      EXECUTABLES [[$<TARGET_FILE:${arg_TARGET}>]]
      ${plugin_files}
      DIRECTORIES ${lookup_dirs}
      PRE_EXCLUDE_REGEXES [[^api-ms-]] [[^ext-ms-]]
      POST_EXCLUDE_REGEXES [[.*[/\\\\][Ss]ystem32[/\\\\].*]]
      RESOLVED_DEPENDENCIES_VAR resolved
      UNRESOLVED_DEPENDENCIES_VAR unresolved)
    foreach(dll IN LISTS unresolved)
      set(found FALSE)
      foreach(dir IN ITEMS ${system_dirs})
        if(EXISTS \"\${dir}/\${dll}\")
          set(found TRUE)
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR \"\${dll}, imported by ${arg_TARGET} or its plugins, was not found\")
      endif()
    endforeach()
    set(files)
    foreach(dll IN LISTS resolved)
      file(REAL_PATH \"\${dll}\" dll)
      list(APPEND files \"\${dll}\")
    endforeach()
    set(bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(INSTALL \${files} DESTINATION \"\${bin}\")
    # Packages strip what they install; the libraries' and the runtime's DLLs carry debug
    # information (libstdc++ alone 20 MB of it).
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${bin}/*.dll\")
      execute_process(COMMAND [[${CMAKE_STRIP}]] --strip-unneeded \${dlls} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    " COMPONENT ${arg_COMPONENT})
endfunction()
