# Runs one command and checks how it ended, for the command-line tests of
# mivo_host. Arguments (cmake -D...), lists joined with "@@":
#   EMULATOR  what runs a program of the build (empty natively)
#   RUN       the command and its arguments
#   CODE      the exit code expected
#   MATCH     regular expressions the output (standard output and error
#             together) must each match
#   REJECT    regular expressions the output must not match
#   INPUT     a file given as standard input (optional)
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
execute_process(COMMAND ${command} ${input_args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 280)
set(all "${out}${err}")
set(failed FALSE)
if(NOT "${code}" STREQUAL "${CODE}")
  message("exit code ${code}, expected ${CODE}")
  set(failed TRUE)
endif()
foreach(pattern IN LISTS match)
  if(NOT all MATCHES "${pattern}")
    message("output does not match: ${pattern}")
    set(failed TRUE)
  endif()
endforeach()
foreach(pattern IN LISTS reject)
  if(all MATCHES "${pattern}")
    message("output matches what it must not: ${pattern}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message("---- command: ${command}\n---- output:\n${all}")
  message(FATAL_ERROR "command-line test failed")
endif()
