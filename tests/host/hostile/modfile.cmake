# Module files cut short. Tavrin's build, copied and cut inside its file
# header, inside its table of program headers (of section headers on
# Windows) and inside a segment, is refused before it is mapped by each
# sub-command with one line naming the file and its sizes, exit code 2 and
# no process left; under check the load case fails with it. Natively a
# module that cuts its own file while it runs (hostile_modfile_cut_self)
# makes a bus error that is the module file's, never the host's fault;
# under check (one case at a time) the case that cut it says so, and the
# cases after it find the file cut short.

set(modfile_driver ${CMAKE_CURRENT_SOURCE_DIR}/modfile_run.cmake)
set(modfile_layout ${PROJECT_SOURCE_DIR}/panel/Tavrin.mivo_ui)
set(modfile_presses ${CMAKE_CURRENT_BINARY_DIR}/modfile_presses.scenario)
file(WRITE ${modfile_presses} "start\npress 1 Sources index=1\npress 1 Sources index=2\n")
set(modfile_console ${CMAKE_CURRENT_BINARY_DIR}/modfile_console.txt)
file(WRITE ${modfile_console} "press 1 Sources index=1\nquit\n")
set(modfile_cut_words "[^\n]*/panel-<CUT>[^\n/]*: the module file is cut short \\(<CUT> bytes. its segments need [0-9]+\\)\n")

# mivo_modfile_test(<name> MODULE <file> [CUTS <sizes...>] ARGS <arguments...> MATCH <regex...> [INPUT <file>])
function(mivo_modfile_test name)
  cmake_parse_arguments(PARSE_ARGV 1 M "" "MODULE;INPUT" "CUTS;ARGS;MATCH")
  foreach(list IN ITEMS CUTS ARGS MATCH)
    list(JOIN M_${list} "@@" ${list})
  endforeach()
  add_test(NAME hostile_modfile_${name} COMMAND ${CMAKE_COMMAND}
    "-DEMULATOR=${host_emulator}" "-DHOST=$<TARGET_FILE:mivo_host>" "-DMODULE=${M_MODULE}"
    "-DLAYOUT=${modfile_layout}" "-DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/modfile_${name}" "-DCUTS=${CUTS}"
    "-DARGS=${ARGS}" "-DMATCH=${MATCH}" "-DREJECT=host failed" "-DINPUT=${M_INPUT}" -P ${modfile_driver})
  set_tests_properties(hostile_modfile_${name} PROPERTIES TIMEOUT 120)
endfunction()

# Inside the file header, inside the header tables, inside a segment (the text natively, the first section on Windows).
set(modfile_cuts 40 400 20000)
set(tavrin $<TARGET_FILE:Tavrin>)
mivo_modfile_test(cut_check MODULE ${tavrin} CUTS ${modfile_cuts}
  ARGS check --seeds=1 --events=5 --reproducers=${CMAKE_CURRENT_BINARY_DIR}/modfile-failures <MODULE>
  MATCH "FAILED +load: the case could not start\n +${modfile_cut_words}")
mivo_modfile_test(cut_play MODULE ${tavrin} CUTS ${modfile_cuts} ARGS play --trace=none <MODULE> ${modfile_presses}
  MATCH "^${modfile_cut_words}$")
mivo_modfile_test(cut_run MODULE ${tavrin} CUTS ${modfile_cuts} ARGS run --trace=none <MODULE>
  INPUT ${modfile_console} MATCH "^${modfile_cut_words}$")
mivo_modfile_test(cut_serve MODULE ${tavrin} CUTS ${modfile_cuts} ARGS serve --port=0 <MODULE>
  MATCH "^${modfile_cut_words}$")

if(NOT WIN32)
  mivo_hostile_module(modfile_cut_self ${CMAKE_CURRENT_SOURCE_DIR}/modfile_panel.cpp 1)
  target_link_libraries(hostile_modfile_cut_self PRIVATE ${CMAKE_DL_LIBS})
  set(cut_self $<TARGET_FILE:hostile_modfile_cut_self>)
  set(bus_words "the module file was cut short or changed under the running host \\(signal 7\\) during code 2 \\(button event\\) into panel #1")
  mivo_modfile_test(cut_self_play MODULE ${cut_self} ARGS play --trace=none <MODULE> ${modfile_presses}
    MATCH "^mivo_host: ${bus_words} at [^\n]*modfile_presses.scenario:2\n")
  mivo_modfile_test(cut_self_run MODULE ${cut_self} ARGS run --trace=none <MODULE> INPUT ${modfile_console}
    MATCH "mivo_host: ${bus_words}")
  mivo_modfile_test(cut_self_check MODULE ${cut_self}
    ARGS check --jobs=1 --seeds=1 --events=5 --reproducers=${CMAKE_CURRENT_BINARY_DIR}/modfile-failures <MODULE>
    MATCH "CRASHED +null-host: ${bus_words}\n" "/panel-whole[^\n/]*: the module file is cut short \\(4096 bytes. its segments need [0-9]+\\)")
endif()
