# Runs one command and checks how it ended, for the command-line tests of
# mivo_host. Arguments (cmake -D...), lists joined with "@@":
#   EMULATOR  what runs a program of the build (empty natively)
#   RUN       the command and its arguments
#   CODE      the exit code expected
#   MATCH     regular expressions the output (standard output and error
#             together) must each match
#   REJECT    regular expressions the output must not match
#   INPUT     a file given as standard input (optional)
#   WORKDIR   the working directory of the command (optional)
#   WRITTEN   a file the command writes (optional), removed first, whose
#             text must match each of WRITTEN_MATCH
#   FRESH     a folder the command writes (optional), removed first
#   MOST_BYTES  the most bytes of output (standard output and error together) allowed (optional)
#   REPORT    a JSON file the command writes (optional), removed first, then
#   FIELDS    read back: each "a/0/b=value" says that the member or index path
#             a, 0, b of the document holds exactly value; "a/b=:TYPE" that it
#             is of that JSON type (NUMBER, STRING, ARRAY, ...); "a/b=:absent"
#             that there is no such member; "a/b=:below N" that it is a number
#             below N (a generous bound of a time the issue asks for)
string(REPLACE "@@" ";" run "${RUN}")
string(REPLACE "@@" ";" match "${MATCH}")
string(REPLACE "@@" ";" reject "${REJECT}")
set(command ${run})
if(EMULATOR)
  set(command ${EMULATOR} ${run})
endif()
set(input_args)
if(INPUT)
  set(input_args INPUT_FILE ${INPUT})
endif()
if(WORKDIR)
  list(APPEND input_args WORKING_DIRECTORY ${WORKDIR})
endif()
if(REPORT)
  file(REMOVE ${REPORT})
endif()
if(WRITTEN)
  file(REMOVE ${WRITTEN})
endif()
if(FRESH)
  file(REMOVE_RECURSE ${FRESH})
endif()
execute_process(COMMAND ${command} ${input_args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 280)
set(all "${out}${err}")
set(failed FALSE)
if(NOT "${code}" STREQUAL "${CODE}")
  message("exit code ${code}, expected ${CODE}")
  set(failed TRUE)
endif()
string(LENGTH "${all}" output_bytes)
if(MOST_BYTES AND output_bytes GREATER MOST_BYTES)
  message("${output_bytes} bytes of output, at most ${MOST_BYTES} expected")
  string(SUBSTRING "${all}" 0 2000 all)  # the start is enough to see what it was
  set(failed TRUE)
endif()
# Each of `patterns` that `text` fails to match (or, with `wanted` FALSE,
# matches) fails the run, told as "`said` PATTERN`shown`".
function(expect_patterns text patterns wanted said shown)
  foreach(pattern IN LISTS patterns)
    if(text MATCHES "${pattern}")
      set(matched TRUE)
    else()
      set(matched FALSE)
    endif()
    if(NOT matched STREQUAL wanted)
      message("${said}${pattern}${shown}")
      set(failed TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
expect_patterns("${all}" "${match}" TRUE "output does not match: " "")
expect_patterns("${all}" "${reject}" FALSE "output matches what it must not: " "")
if(WRITTEN)
  string(REPLACE "@@" ";" written_match "${WRITTEN_MATCH}")
  file(READ ${WRITTEN} written_text)
  expect_patterns("${written_text}" "${written_match}" TRUE "${WRITTEN} does not match: "
    "\n---- it holds:\n${written_text}")
endif()
if(REPORT)
  string(REPLACE "@@" ";" fields "${FIELDS}")
  file(READ ${REPORT} document)
  foreach(field IN LISTS fields)
    string(FIND "${field}" "=" equals)
    string(SUBSTRING "${field}" 0 ${equals} where)
    math(EXPR value_at "${equals} + 1")
    string(SUBSTRING "${field}" ${value_at} -1 want)
    string(REPLACE "/" ";" steps "${where}")
    if(want STREQUAL ":absent")  # the member must not be there
      string(JSON got ERROR_VARIABLE problem GET "${document}" ${steps})
      if(problem)
        set(got ":absent")
        set(problem "")
      endif()
    elseif(want MATCHES "^:below ([0-9.]+)$")  # a number below the bound
      set(bound "${CMAKE_MATCH_1}")
      string(JSON got ERROR_VARIABLE problem GET "${document}" ${steps})
      if(NOT problem AND got LESS bound)
        set(got "${want}")
      endif()
    elseif(want MATCHES "^:([A-Z]+)$")  # the member's JSON type: NUMBER, STRING, ARRAY, ...
      set(want "${CMAKE_MATCH_1}")
      string(JSON got ERROR_VARIABLE problem TYPE "${document}" ${steps})
    else()
      string(JSON got ERROR_VARIABLE problem GET "${document}" ${steps})
    endif()
    if(problem OR NOT "${got}" STREQUAL "${want}")
      message("report field ${where}: expected '${want}', got '${got}' ${problem}")
      set(failed TRUE)
    endif()
  endforeach()
endif()
if(failed)
  message("---- command: ${command}\n---- output:\n${all}")
  message(FATAL_ERROR "command-line test failed")
endif()
