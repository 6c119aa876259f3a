cmake_minimum_required(VERSION 3.25)
# Packs the build with its CPack configuration (as `make sdk` does), unpacks
# the archive into an empty folder, checks what it holds, then configures,
# builds and tests the panel template it holds against it alone: no path into
# the source or the build tree, no _DIR variable.
# -DCPACK -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DARCHIVE (its expected name,
# without the extension) [-DCROSS=ON for the Windows archive]
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
endfunction()

set(extension .tar.gz)
set(exe "")
if(CROSS)
  set(extension .zip)
  set(exe .exe)
endif()
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
set(archive ${WORK_DIR}/packages/${ARCHIVE}${extension})
if(NOT EXISTS ${archive})
  file(GLOB made ${WORK_DIR}/packages/*)
  message(FATAL_ERROR "no ${ARCHIVE}${extension}; made: ${made}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${WORK_DIR}/unpacked)
set(sdk ${WORK_DIR}/unpacked/${ARCHIVE})
foreach(file bin/mivo_host${exe} include/mivo/mivo_host.h include/mivo/mivo_script_helper.h
             lib/cmake/MivoPanel/MivoPanelConfig.cmake lib/cmake/MivoPanel/mingw-i686.cmake
             lib/cmake/MivoPanel/wine-run.sh share/mivo/examples/panel_template/CMakeLists.txt)
  if(NOT EXISTS ${sdk}/${file})
    message(FATAL_ERROR "${ARCHIVE}${extension} holds no ${file}")
  endif()
endforeach()

# The headers it holds are exactly those of include/mivo/ in the source tree.
file(GLOB_RECURSE source_headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/mivo/*)
file(GLOB_RECURSE held_headers RELATIVE ${sdk}/include ${sdk}/include/*)
list(SORT source_headers)
list(SORT held_headers)
if(NOT source_headers STREQUAL held_headers)
  message(FATAL_ERROR "${ARCHIVE}${extension} holds the headers\n  ${held_headers}\nnot those of include/mivo/:\n  ${source_headers}")
endif()

set(configure ${CMAKE_COMMAND} -S ${sdk}/share/mivo/examples/panel_template -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${sdk})
if(CROSS)
  list(APPEND configure --toolchain ${sdk}/lib/cmake/MivoPanel/mingw-i686.cmake)
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build --output-on-failure --no-tests=error
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the template's tests failed")
endif()
