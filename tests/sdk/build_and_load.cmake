cmake_minimum_required(VERSION 3.25)
# Installs this build, builds tests/sdk/tiny_panel against the installed
# package, puts the module next to the loader and runs the loader.
# -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DBIN_DIR -DLOADER [-DTOOLCHAIN] [-DEMULATOR]
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  -DMivoPanel_DIR=${WORK_DIR}/prefix/lib/cmake/MivoPanel)
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
file(GLOB built ${WORK_DIR}/build/*tiny_panel.so ${WORK_DIR}/build/*tiny_panel.dll)
if(NOT built)
  message(FATAL_ERROR "no module built in ${WORK_DIR}/build")
endif()
get_filename_component(name ${built} NAME)
file(COPY ${built} DESTINATION ${BIN_DIR})
run(${EMULATOR} ${LOADER} ${name})
