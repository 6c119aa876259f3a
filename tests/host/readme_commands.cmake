# Runs the ctest command lines README.md of this folder shows (lines indented
# by four spaces that begin with "ctest"), each from the build folder, as a
# reader would paste them: each must pass and run exactly one test.
# Arguments (cmake -D...): README, CTEST (the ctest program), BUILD (the build folder).
file(STRINGS ${README} lines REGEX "^    ctest ")
if(NOT lines)
  message(FATAL_ERROR "${README} shows no ctest command line")
endif()
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^    ctest " "" arguments "${line}")
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${CTEST} ${arguments} WORKING_DIRECTORY ${BUILD}
                  RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT code EQUAL 0 OR NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
    message(FATAL_ERROR "---- command: ctest ${arguments} (in ${BUILD})\nexit ${code}, not one passing test:\n${output}")
  endif()
endforeach()
