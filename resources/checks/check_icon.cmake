# The committed icon files: hazeboard.ico holds a 128 px 32-bit bitmap and a
# 256 px PNG, and the two PNGs are RGBA of the right size. Run from resources/ with ICOTOOL.
execute_process(COMMAND "${ICOTOOL}" -l hazeboard.ico OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "icotool cannot read hazeboard.ico")
endif()
string(REGEX MATCHALL "--icon " entries "${listing}")
list(LENGTH entries count)
if(NOT count EQUAL 2
   OR NOT listing MATCHES "--width=128 --height=128 --bit-depth=32"
   OR NOT listing MATCHES "--width=256 --height=256")
  message(FATAL_ERROR "hazeboard.ico should list 128x128 32-bit and 256x256, got:\n${listing}")
endif()

# Reads COUNT bytes at OFFSET of a hex dump as a little-endian number.
function(read_le hex offset count out)
  set(value "")
  math(EXPR last "${offset} + ${count} - 1")
  foreach(i RANGE ${last} ${offset} -1)
    math(EXPR pos "${i} * 2")
    string(SUBSTRING "${hex}" ${pos} 2 byte)
    string(APPEND value "${byte}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# icotool -l does not say how an image is stored, so look at the data itself:
# PNG data starts with its signature, a bitmap with a 40-byte header.
file(READ hazeboard.ico ico HEX)
foreach(entry 0 1)
  math(EXPR at "6 + ${entry} * 16")
  read_le("${ico}" ${at} 1 width)
  math(EXPR at "${at} + 12")
  read_le("${ico}" ${at} 4 offset)
  math(EXPR pos "${offset} * 2")
  string(SUBSTRING "${ico}" ${pos} 16 head)
  if(width EQUAL 0 AND NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the 256x256 image in hazeboard.ico is not stored as PNG")
  elseif(width EQUAL 128 AND NOT head MATCHES "^28000000")
    message(FATAL_ERROR "the 128x128 image in hazeboard.ico is not a bitmap")
  endif()
endforeach()

# PNG header: width and height (big-endian) at byte 16, then bit depth 8 and colour type 6 (RGBA).
foreach(size_and_hex "128;00000080" "256;00000100")
  list(GET size_and_hex 0 size)
  list(GET size_and_hex 1 hex)
  file(READ hazeboard-${size}.png ihdr HEX OFFSET 16 LIMIT 10)
  if(NOT ihdr STREQUAL "${hex}${hex}0806")
    message(FATAL_ERROR "hazeboard-${size}.png is not ${size}x${size} 8-bit RGBA")
  endif()
endforeach()
