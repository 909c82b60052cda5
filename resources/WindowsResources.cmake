# Windows resources for a Hazeboard executable: icon, version resource and the application
# manifest, all through resources/hazeboard.rc.in, configured with the project's version.
include_guard(GLOBAL)

# enable_language only works at file scope, so it happens at include time.
if(WIN32)
  enable_language(RC)
endif()

# Writes the resource script for this version to OUTPUT, with HAZEBOARD_VENDOR and
# HAZEBOARD_COPYRIGHT as the maker and the rights holder. It names its icon and manifest
# relatively: compile it with resources/ as an include folder.
function(hazeboard_configure_windows_rc output)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hazeboard.rc.in" "${output}" @ONLY)
endfunction()

# Adds the resources to TARGET on Windows; does nothing elsewhere.
function(hazeboard_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  hazeboard_configure_windows_rc("${rc}")
  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler runs in the build tree, and its dependency scan sees #include
  # only, not ICON or manifest files.
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${dir}"
    OBJECT_DEPENDS "${dir}/hazeboard.ico;${dir}/hazeboard.manifest")
  if(MSVC)
    # The manifest is embedded by the .rc; a second one from the linker would clash.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
