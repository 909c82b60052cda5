# Warning flags for the project's own targets only; third-party code keeps its own.
function(hazeboard_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${HAZEBOARD_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             $<$<BOOL:${HAZEBOARD_WERROR}>:-Werror>)
  endif()
endfunction()
