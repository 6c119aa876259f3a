# Runs mivo_host check on a failing module from one folder, then pastes the
# Replay line of the reproducer it wrote into a shell started in another
# folder with nothing of ours on PATH: the line must fail again (exit 2).
# Arguments (cmake -D...): RUN (the check command, "@@"-joined, run in OUT),
# OUT (a scratch directory, emptied first), SCENARIO (the reproducer, relative to OUT).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/from ${OUT}/elsewhere)
string(REPLACE "@@" ";" run "${RUN}")
execute_process(COMMAND ${run} WORKING_DIRECTORY ${OUT}/from RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "check ended with ${code}, expected 2:\n${out}${err}")
endif()
file(STRINGS ${OUT}/from/${SCENARIO} replay REGEX "Replay: ")
string(REGEX REPLACE "^.*Replay: " "" line "${replay}")
execute_process(COMMAND /usr/bin/env PATH=/nonexistent /bin/sh -c "${line}" WORKING_DIRECTORY ${OUT}/elsewhere
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2 OR NOT "${out}${err}" MATCHES "the module crashed")
  message(FATAL_ERROR "the pasted line `${line}` ended with ${code}, expected 2 and the crash:\n${out}${err}")
endif()
