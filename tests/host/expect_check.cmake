# Runs mivo_host check and reads back what it wrote, for the battery's tests.
# Arguments (cmake -D...), lists joined with "@@":
#   EMULATOR, RUN, CODE, MATCH, REPORT, FIELDS  the check command and its
#             report, as for expect_run.cmake
#   OUT       a scratch directory, emptied first (the commands' working directory)
#   FILES     "file=regex": a file written (relative to OUT) must match
#   REPLAY    a second command run in OUT afterwards (play of a reproducer),
#             with REPLAY_CODE and REPLAY_MATCH
cmake_policy(SET CMP0054 NEW)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(WORKDIR ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

string(REPLACE "@@" ";" files "${FILES}")
set(failed FALSE)

foreach(entry IN LISTS files)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${entry}" ${after} -1 pattern)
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
  message(FATAL_ERROR "check test failed")
endif()

if(REPLAY)
  set(REPORT "")
  set(RUN "${REPLAY}")
  set(CODE "${REPLAY_CODE}")
  set(MATCH "${REPLAY_MATCH}")
  include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)
endif()
