# Windows resources for a Hazeboard executable: icon, version numbers and the
# application manifest, all through resources/hazeboard.rc.
include_guard(GLOBAL)

# enable_language only works at file scope, so it happens at include time.
if(WIN32)
  enable_language(RC)
endif()

# Adds hazeboard.rc to TARGET on Windows; does nothing elsewhere.
function(hazeboard_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  target_sources(${target} PRIVATE "${dir}/hazeboard.rc")
  # The .rc names its files relatively; the resource compiler runs in the build
  # tree, and its dependency scan sees #include only, not ICON or manifest files.
  set_source_files_properties("${dir}/hazeboard.rc" TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${dir}"
    OBJECT_DEPENDS "${dir}/hazeboard.ico;${dir}/hazeboard.manifest")
  if(MSVC)
    # The manifest is embedded by the .rc; a second one from the linker would clash.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
