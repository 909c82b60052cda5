# Warning flags for the project's own targets only; third-party code keeps its own.
function(hazeboard_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${HAZEBOARD_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             $<$<BOOL:${HAZEBOARD_WERROR}>:-Werror>)
    # GCC before 12.3 warns of an overlapping memcpy inside libstdc++'s own
    # operator+(const char*, std::string&&) at -O3 (GCC bug 105329): a false report about
    # the library, not about our code, seen with mingw-w64's GCC 12.2.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12.3
       AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
  endif()
endfunction()
