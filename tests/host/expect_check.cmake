# Runs mivo_host check and reads back what it wrote, for the battery's tests.
# Arguments (cmake -D...), lists joined with "@@":
#   EMULATOR, RUN, CODE, MATCH  the check command, as for expect_run.cmake
#   OUT       a scratch directory, emptied first (the commands' working directory)
#   REPORT    the report file written (relative to OUT), checked by FIELDS
#   FIELDS    "path.to.field=value" (the path's parts joined with "."; array
#             items by number), "path=:TYPE" (NUMBER, STRING, ARRAY, ...) or
#             "path=:absent"
#   FILES     "file=regex": a file written (relative to OUT) must match
#   REPLAY    a second command run in OUT afterwards (play of a reproducer),
#             with REPLAY_CODE and REPLAY_MATCH
cmake_policy(SET CMP0054 NEW)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(WORKDIR ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

string(REPLACE "@@" ";" fields "${FIELDS}")
string(REPLACE "@@" ";" files "${FILES}")
set(failed FALSE)

# "left=right" into `left` and `right` (the first "=" divides them).
macro(split_entry entry left right)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} ${left})
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${entry}" ${after} -1 ${right})
endmacro()

if(REPORT)
  file(READ ${OUT}/${REPORT} report)
  foreach(field IN LISTS fields)
    split_entry("${field}" path want)
    string(REPLACE "." ";" keys "${path}")
    if(want STREQUAL ":absent")
      string(JSON got ERROR_VARIABLE error GET "${report}" ${keys})
      if(error)
        set(got ":absent")
      endif()
    elseif(want MATCHES "^:(.*)")
      set(want "${CMAKE_MATCH_1}")
      string(JSON got ERROR_VARIABLE error TYPE "${report}" ${keys})
    else()
      string(JSON got ERROR_VARIABLE error GET "${report}" ${keys})
    endif()
    if(NOT "${got}" STREQUAL "${want}")
      message("report field ${path}: got '${got}' ${error}, expected '${want}'")
      set(failed TRUE)
    endif()
  endforeach()
endif()

foreach(entry IN LISTS files)
  split_entry("${entry}" name pattern)
  if(NOT EXISTS ${OUT}/${name})
    message("${name} was not written")
    set(failed TRUE)
    continue()
  endif()
  file(READ ${OUT}/${name} text)
  if(NOT text MATCHES "${pattern}")
    message("${name} does not match ${pattern}:\n${text}")
    set(failed TRUE)
  endif()
endforeach()

if(failed)
  if(REPORT)
    message("---- report:\n${report}")
  endif()
  message(FATAL_ERROR "check test failed")
endif()

if(REPLAY)
  set(RUN "${REPLAY}")
  set(CODE "${REPLAY_CODE}")
  set(MATCH "${REPLAY_MATCH}")
  include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)
endif()
