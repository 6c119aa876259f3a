cmake_minimum_required(VERSION 3.25)
# Unpacks the SDK archive into an empty folder and checks it as a panel
# developer meets it: what it holds (its own target's files alone, the docs,
# every file the docs and the template point at, and every path, command and
# option the docs show: docs_test.py), then `mivo_host new
# demo_panel` from it, configured, built and tested against it alone (no path
# into the source or the build tree, no _DIR variable), and a configure for
# the other target, which the package must refuse naming the other archive.
# -DARCHIVE_FILE -DARCHIVE (its top folder) -DOTHER_ARCHIVE -DSOURCE_DIR
# -DWORK_DIR [-DCROSS=ON for the Windows archive]
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE_FILE} DESTINATION ${WORK_DIR}/unpacked)
set(sdk ${WORK_DIR}/unpacked/${ARCHIVE})
set(host ${sdk}/bin/mivo_host)
set(windows_only lib/cmake/MivoPanel/mingw-i686.cmake lib/cmake/MivoPanel/wine-run.sh)
set(held include/mivo/mivo_host.h include/mivo/mivo_script_helper.h lib/cmake/MivoPanel/MivoPanelConfig.cmake
  share/mivo/examples/panel_template/CMakeLists.txt share/mivo/examples/panel_template/.gitignore
  share/mivo/examples/panel_template/.clang-format share/mivo/examples/panel_template/.github/workflows/ci.yml
  share/doc/MivoPanel/writing_a_panel.md share/doc/MivoPanel/mivo_host.md share/doc/MivoPanel/mivo_script_helper.h)
set(not_held "")
if(CROSS)
  set(host ${host}.exe)
  list(APPEND held ${windows_only})
else()
  list(APPEND not_held ${windows_only})
endif()
foreach(file ${host} ${held})
  get_filename_component(path ${file} ABSOLUTE BASE_DIR ${sdk})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${ARCHIVE} holds no ${file}")
  endif()
endforeach()
foreach(file ${not_held})
  if(EXISTS ${sdk}/${file})
    message(FATAL_ERROR "${ARCHIVE} holds ${file}, a file of the other target's SDK")
  endif()
endforeach()

# Every path, file and command the docs show is the archive's or made by a
# command they show, and every option of mivo_host they name is in its help
# (read natively: the docs are the same in both archives).
# Debian's python3, whose yaml module reads the template's CI file.
set(python3 /usr/bin/python3)
set(host_for_docs ${host})
if(CROSS)
  set(host_for_docs "")
endif()
run(${python3} ${CMAKE_CURRENT_LIST_DIR}/docs_test.py ${sdk} ${host_for_docs})

# The headers it holds are exactly those of include/mivo/ in the source tree.
file(GLOB_RECURSE source_headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/mivo/*)
file(GLOB_RECURSE held_headers RELATIVE ${sdk}/include ${sdk}/include/*)
list(SORT source_headers)
list(SORT held_headers)
if(NOT source_headers STREQUAL held_headers)
  message(FATAL_ERROR "${ARCHIVE} holds the headers\n  ${held_headers}\nnot those of include/mivo/:\n  ${source_headers}")
endif()

# Every file the docs and the template point at is there: the docs' links,
# taken from the doc's own folder, and the prefix's docs and headers named in
# any of them, taken from the prefix.
file(GLOB docs ${sdk}/share/doc/MivoPanel/*.md)
file(GLOB_RECURSE template_files ${sdk}/share/mivo/examples/panel_template/*)
foreach(file ${docs} ${template_files})
  file(READ ${file} text)
  get_filename_component(folder ${file} DIRECTORY)
  # Each link "](target)" becomes a line of its own first: a bracket in a
  # CMake list item would join items.
  string(REGEX REPLACE "\\]\\(([^)#: ]+)\\)" "\n@link \\1\n" marked "${text}")
  string(REGEX MATCHALL "@link [^\n]+" links "${marked}")
  foreach(link ${links})
    string(SUBSTRING "${link}" 6 -1 target)
    if(NOT EXISTS ${folder}/${target})
      message(FATAL_ERROR "${file} links to ${target}, which ${ARCHIVE} does not hold there")
    endif()
  endforeach()
  string(REGEX MATCHALL "(share/doc/MivoPanel|include/mivo)/[A-Za-z0-9_./-]*[A-Za-z0-9_]" named "${text}")
  foreach(target ${named})
    if(NOT EXISTS ${sdk}/${target})
      message(FATAL_ERROR "${file} names ${target}, which ${ARCHIVE} does not hold")
    endif()
  endforeach()
endforeach()

# A new project from the archive's template, built and tested with it alone.
set(emulator "")
set(toolchain "")
if(CROSS)
  set(emulator ${sdk}/lib/cmake/MivoPanel/wine-run.sh)
  set(toolchain --toolchain ${sdk}/lib/cmake/MivoPanel/mingw-i686.cmake)
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/projects)
execute_process(COMMAND ${emulator} ${host} new demo_panel WORKING_DIRECTORY ${WORK_DIR}/projects
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^wrote demo_panel: the panel project demo_panel;")
  message(FATAL_ERROR "mivo_host new demo_panel: exit ${rc}\n${out}${err}")
endif()
set(project ${WORK_DIR}/projects/demo_panel)
file(GLOB_RECURSE written RELATIVE ${project} ${project}/*)
foreach(file ${written})
  file(READ ${project}/${file} text)
  if(file MATCHES "my_panel" OR text MATCHES "my_panel")
    message(FATAL_ERROR "mivo_host new left the template's name in demo_panel/${file}")
  endif()
endforeach()
# Its dot-files came too, and its CI file is still one a CI service takes
# with the new name in it.
run(${python3} ${CMAKE_CURRENT_LIST_DIR}/ci_file_test.py ${project})
# Configured without a build type, as a new user does: the panel is
# compiled with the shipped modules' flags all the same.
run(${CMAKE_COMMAND} -S ${project} -B ${project}/build -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  -DCMAKE_PREFIX_PATH=${sdk} ${toolchain})
file(READ ${project}/build/compile_commands.json commands)
string(REGEX MATCH "\"command\": \"[^\"]*demo_panel\\.cpp\"" panel_command "${commands}")
if(NOT panel_command MATCHES " -O3 " OR NOT panel_command MATCHES " -g ")
  message(FATAL_ERROR "demo_panel.cpp is not compiled with -O3 -g without a build type: ${panel_command}")
endif()
run(${CMAKE_COMMAND} --build ${project}/build)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build --output-on-failure --no-tests=error
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tests of the project mivo_host new wrote failed")
endif()
# Natively, with gcovr, its check test wrote the coverage report of the
# panel's source, with lines reached.
find_program(gcovr_program gcovr)
if(NOT CROSS AND gcovr_program)
  set(coverage_page ${project}/build/demo_panel_check/coverage/index.html)
  file(GLOB source_pages ${project}/build/demo_panel_check/coverage/index.demo_panel.cpp.*.html)
  if(NOT EXISTS ${coverage_page} OR NOT source_pages)
    message(FATAL_ERROR "the check test of demo_panel left no coverage report of demo_panel.cpp in ${coverage_page}")
  endif()
  list(GET source_pages 0 source_page)
  file(READ ${source_page} page)
  if(NOT page MATCHES "class=\"linecount coveredLine\"")
    message(FATAL_ERROR "${source_page} shows no line of demo_panel.cpp reached")
  endif()
endif()

# Configured for the other target, the package refuses and names the archive
# to use. The flags of a sanitizer or coverage build are this target's
# compiler's: the other compiler is run without them.
set(other "")
if(NOT CROSS)
  set(other --toolchain ${SOURCE_DIR}/cmake/mingw-i686.cmake)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS
  ${CMAKE_COMMAND} -S ${project} -B ${WORK_DIR}/other -G Ninja -DCMAKE_PREFIX_PATH=${sdk} ${other}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT "${out}${err}" MATCHES "${OTHER_ARCHIVE}")
  message(FATAL_ERROR "a build for the other target was not refused naming ${OTHER_ARCHIVE}: exit ${rc}\n${out}${err}")
endif()
