# Windows resources for a Hazeboard executable: icon, version resource and the application
# manifest, all through resources/hazeboard.rc.in, configured with the project's version.
include_guard(GLOBAL)

# enable_language only works at file scope, so it happens at include time.
if(WIN32)
  enable_language(RC)
endif()

# Writes the resource script for this version to OUTPUT, with HAZEBOARD_VENDOR and
# HAZEBOARD_COPYRIGHT as the maker and the rights holder. NAME (the executable's, without
# .exe), DESCRIPTION (Explorer's file description) and MANIFEST (a file in resources/) default
# to the program's. It names its icon and manifest relatively: compile it with resources/ as an
# include folder.
function(hazeboard_configure_windows_rc output)
  cmake_parse_arguments(PARSE_ARGV 1 rc "" "NAME;DESCRIPTION;MANIFEST" "")
  set(rc_name hazeboard)
  set(rc_description "空气质量查询")
  set(rc_manifest hazeboard.manifest)
  foreach(key IN ITEMS name description manifest)
    string(TOUPPER ${key} given)
    if(DEFINED rc_${given})
      set(rc_${key} "${rc_${given}}")
    endif()
  endforeach()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hazeboard.rc.in" "${output}" @ONLY)
endfunction()

# Adds the resources to TARGET on Windows, named after it, with DESCRIPTION and MANIFEST as
# above; does nothing elsewhere.
function(hazeboard_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 rc "" "DESCRIPTION;MANIFEST" "")
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  hazeboard_configure_windows_rc("${rc}" NAME ${target} ${ARGN})
  if(NOT rc_MANIFEST)
    set(rc_MANIFEST hazeboard.manifest)
  endif()
  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler runs in the build tree, and its dependency scan sees #include
  # only, not ICON or manifest files.
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${dir}"
    OBJECT_DEPENDS "${dir}/hazeboard.ico;${dir}/${rc_MANIFEST}")
  if(MSVC)
    # The manifest is embedded by the .rc; a second one from the linker would clash.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
