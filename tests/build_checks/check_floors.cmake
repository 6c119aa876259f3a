# One floor of the host: ALLOWED (a header of the floor) compiles with the
# floor's include path INCLUDES (a | list); each header of REFUSED (a comma list, of
# floors above) is not found on it. Run as cmake -P by ctest.
string(REPLACE "," ";" REFUSED "${REFUSED}")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Compiles a source that includes `header`; sets `result` to the exit code and `output`.
function(compile_include header result output)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile_include(${ALLOWED} code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${ALLOWED} does not compile on its own floor:\n${out}")
endif()
foreach(header IN LISTS REFUSED)
  compile_include(${header} code out)
  if(code EQUAL 0 OR NOT out MATCHES "No such file")
    message(FATAL_ERROR "${header}, of a higher floor, is reachable from this floor:\n${out}")
  endif()
endforeach()
