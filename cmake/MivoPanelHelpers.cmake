# The CMake helpers of the panel SDK, the same in this project and in the
# installed package (MivoPanelConfig.cmake includes this file):
#
#   mivo_add_panel(<name> SOURCES <files...> [LAYOUT <file>] [EXPLORE] [SANITIZE] [COVERAGE])
#     A panel module <name>.so natively, <name>.dll on Windows, with the link
#     rules of mivo::panel (the export shown alone, the runtime linked in), and
#     its layout copied beside it, where mivo_host looks for it; on Windows
#     the string library's DLL too, which the module imports. Without a build
#     type, and in RelWithDebInfo, the module is compiled with the shipped
#     flags (mivo_shipped_flags); Debug, Release and MinSizeRel keep CMake's.
#     EXPLORE builds it natively for `mivo_host check --explore`: its own
#     sources compiled with -fsanitize-coverage=trace-pc,trace-cmp, its
#     memcmp, strcmp and strncmp sent through the explore piece (--wrap), and
#     that piece, mivo::explore, linked in, so the host reads which branches
#     of its code a run took and which words it compared the host's texts
#     with (on Windows EXPLORE changes nothing: exploration goes by behaviour
#     alone).
#     SANITIZE (or the option MIVO_SANITIZE_PANELS, for every panel) also
#     builds, natively, its sanitized twin <name>_sanitized: the same sources
#     compiled with AddressSanitizer and UndefinedBehaviorSanitizer
#     (-fsanitize=address,undefined -fno-sanitize-recover=all
#     -fno-omit-frame-pointer -O1 -g), as sanitized/<name>.so beside the
#     module, with its layout. What the panel's target is given after this
#     call (definitions, include folders, libraries) the twin takes too;
#     mivo_add_scenario_test and mivo_add_check_test run the twin, which
#     mivo_host loads with the sanitizer runtime. MinGW-w64 has no such
#     runtime: on Windows SANITIZE changes nothing but a note.
#     COVERAGE also builds, natively, its coverage twin <name>_coverage: the
#     same sources compiled with the compiler's line and branch counters
#     (--coverage -O0 -g; with SANITIZE, the sanitizers too), as
#     coverage/<name>.so beside the module, with its layout, the counters'
#     dump entry shown and the folder of its sources written in it, which
#     `mivo_host check --coverage=DIR` reads (on Windows a note alone: the
#     counts are not written under wine).
#
#   mivo_shipped_flags(<out>)
#     The compiler flags of a shipped module, as a list in <out>: the flags
#     the SDK's own libraries and Tavrin are built with, and those mivo_add_panel
#     gives a user's panel.
#
#   mivo_add_scenario_test(<name> PANEL <target> SCENARIO <file> [ROUTER <file>] [STRICT]
#                          [ARGS <arguments...>])
#     A ctest test that plays the scenario with mivo_host against the panel
#     (its sanitized twin when it has one):
#     `mivo_host play [--router=FILE] [--strict] [ARGS...] MODULE SCENARIO`,
#     passing when every expectation is met and the panel kept the host
#     contract (with STRICT, also when the host refused none of its commands).
#
#   mivo_add_check_test(<name> PANEL <target> [ROUTER <file>] [LAYOUTS <dir>] [TIMEOUT <ms>] [STRICT]
#                       [DICT <file>] [COVERAGE] [CORPUS <dir>] [SCENARIOS <dir>] [ARGS <arguments...>])
#     A ctest test that runs mivo_host's check battery on the panel (its
#     sanitized twin when it has one):
#     `mivo_host check [--router=FILE] [--layouts=DIR] [--timeout=MS] [--strict] [--dict=FILE]
#     [ARGS...] MODULE`, in the test's own folder (where failed cases leave their
#     reproducers, mivo_host-failures/). ROUTER is the world the panel needs
#     (its router and registry): without it the battery drives the built-in
#     world; LAYOUTS where its layouts are (default: beside the module);
#     TIMEOUT the time each case may take; STRICT fails each case in which
#     the host refused a command of the panel (a warning otherwise); DICT a
#     dictionary of the words its requests take (one a line); COVERAGE runs
#     the panel's coverage twin with --coverage=<name>/coverage, gcovr's
#     report of the lines the battery reached (without gcovr on PATH at
#     configure time, a note and no report); CORPUS the folder where the
#     case explore (ARGS --explore=SECONDS) keeps the runs that showed new
#     behaviour and starts from them (a relative one is in the build tree,
#     beside the test's folder); SCENARIOS a folder of scenario files it
#     starts from (relative: from the source folder); ARGS any other options
#     of check.
#
# Relative file names are taken from the calling CMakeLists.txt's folder.
# When cross-compiling, the tests run mivo_host through
# CMAKE_CROSSCOMPILING_EMULATOR (wine with the SDK's toolchain file).
include_guard(GLOBAL)

option(MIVO_SANITIZE_PANELS "Build every panel's sanitized twin as mivo_add_panel's SANITIZE does (natively)" OFF)

# Optimised for speed with the debug information kept: -O3 runs the module's
# events in fewer instructions than -O2 (`make bench` measured both).
function(mivo_shipped_flags out)
  set(${out} -O3 -g PARENT_SCOPE)
endfunction()

# The folder the module `name` is built in, in `out`: its target's library
# output folder, or the calling folder's build folder.
function(_mivo_module_dir out name)
  get_target_property(module_dir ${name} LIBRARY_OUTPUT_DIRECTORY)
  if(NOT module_dir)
    set(module_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(${out} ${module_dir} PARENT_SCOPE)
endfunction()

# The layout of module `name` copied to `module_dir`, rebuilt with it.
function(_mivo_copy_layout name layout module_dir)
  get_filename_component(layout_name ${layout} NAME)
  add_custom_command(OUTPUT ${module_dir}/${layout_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${layout} ${module_dir}/${layout_name}
    DEPENDS ${layout} COMMENT "Copying the layout of ${name}" VERBATIM)
  add_custom_target(${name}_layout DEPENDS ${module_dir}/${layout_name})
  add_dependencies(${name} ${name}_layout)
endfunction()

# The module `target` built for exploration: its own sources call the
# explore piece at every branch and compare, and its memcmp, strcmp and
# strncmp go through the piece first.
function(_mivo_build_for_exploration target)
  target_compile_options(${target} PRIVATE -fsanitize-coverage=trace-pc,trace-cmp)
  target_link_options(${target} PRIVATE LINKER:--wrap=memcmp,--wrap=strcmp,--wrap=strncmp)
  target_link_libraries(${target} PRIVATE mivo::explore)
endfunction()

# Once a configure: that a twin of kind `kind` is not built on Windows, and why.
function(_mivo_note_no_twin_on_windows name kind why)
  get_property(noted GLOBAL PROPERTY MIVO_${kind}_NOTED)
  if(NOT noted)
    set_property(GLOBAL PROPERTY MIVO_${kind}_NOTED ON)
    message(NOTICE "mivo_add_panel(${name}): ${kind}: ${why}")
  endif()
endfunction()

# A twin `twin` of panel `name`: the same sources compiled again, with what
# the panel's target is given after mivo_add_panel (definitions, include
# folders, libraries), as `folder`/<name>.so beside the module with its
# layout, and built for exploration too when the panel is. The caller adds
# the flags that make it a twin.
function(_mivo_add_twin name twin folder explore layout)
  # Objects compiled for the panel (an object library's) cannot be
  # instrumented: the twin compiles their sources itself, as their target does.
  get_target_property(given ${name} SOURCES)
  set(sources "")
  set(object_targets "")
  foreach(source IN LISTS given)
    if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      set(objects ${CMAKE_MATCH_1})
      get_target_property(object_sources ${objects} SOURCES)
      get_target_property(object_folder ${objects} SOURCE_DIR)
      foreach(each IN LISTS object_sources)
        get_filename_component(each ${each} ABSOLUTE BASE_DIR ${object_folder})
        list(APPEND sources ${each})
      endforeach()
      list(APPEND object_targets ${objects})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_library(${twin} MODULE ${sources})
  foreach(objects IN LISTS object_targets)
    target_link_libraries(${twin} PRIVATE "$<TARGET_PROPERTY:${objects},LINK_LIBRARIES>")
    target_compile_definitions(${twin} PRIVATE "$<TARGET_PROPERTY:${objects},COMPILE_DEFINITIONS>")
    target_include_directories(${twin} PRIVATE "$<TARGET_PROPERTY:${objects},INCLUDE_DIRECTORIES>")
  endforeach()
  target_link_libraries(${twin} PRIVATE mivo::panel "$<TARGET_PROPERTY:${name},LINK_LIBRARIES>")
  target_compile_definitions(${twin} PRIVATE "$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>")
  target_include_directories(${twin} PRIVATE "$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>")
  if(explore)
    _mivo_build_for_exploration(${twin})
  endif()
  _mivo_module_dir(module_dir ${name})
  set_target_properties(${twin} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${module_dir}/${folder})
  if(layout)
    _mivo_copy_layout(${twin} ${layout} ${module_dir}/${folder})
  endif()
endfunction()

# The sanitized twin of panel `name` (mivo_add_panel's SANITIZE), in the
# folder sanitized/ beside the module, named on `name` as MIVO_SANITIZED.
function(_mivo_add_sanitized_twin name explore layout)
  if(WIN32)
    _mivo_note_no_twin_on_windows(${name} SANITIZE "MinGW-w64 has no AddressSanitizer or \
UndefinedBehaviorSanitizer runtime; the panels are built and tested without one")
    return()
  endif()
  set(twin ${name}_sanitized)
  _mivo_add_twin(${name} ${twin} sanitized "${explore}" "${layout}")
  _mivo_build_sanitized(${twin})
  set_target_properties(${name} PROPERTIES MIVO_SANITIZED ${twin})
endfunction()

# `target` compiled and linked with AddressSanitizer and UndefinedBehaviorSanitizer.
function(_mivo_build_sanitized twin)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_compile_options(${twin} PRIVATE ${sanitizers} -fno-omit-frame-pointer -O1 -g)
  target_link_options(${twin} PRIVATE ${sanitizers})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang links a module to no runtime unless told, and keeps its runtime
    # off the library path: the module names it and records its folder,
    # where mivo_host finds the runtime to preload.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE runtime_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    target_link_options(${twin} PRIVATE -shared-libasan "LINKER:-rpath,${runtime_dir}")
  endif()
endfunction()

# The folder that holds every one of the sources of `target`, in `out`.
function(_mivo_sources_folder out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(common "")
  foreach(source IN LISTS sources)
    get_filename_component(folder ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${folder} DIRECTORY)
    if(common STREQUAL "")
      set(common ${folder})
    endif()
    string(FIND "${folder}/" "${common}/" at)
    while(NOT at EQUAL 0 AND NOT common STREQUAL "/")
      get_filename_component(common ${common} DIRECTORY)
      string(FIND "${folder}/" "${common}/" at)
    endwhile()
  endforeach()
  set(${out} ${common} PARENT_SCOPE)
endfunction()

# The coverage twin of panel `name` (mivo_add_panel's COVERAGE), in the
# folder coverage/ beside the module, named on `name` as MIVO_COVERAGE: its
# sources compiled with the compiler's line and branch counters, unoptimised
# so that each line counts as written; the counters' dump entry shown (for
# mivo_host, which writes the counts after each run), and the folder of the
# panel's sources written into it (what `check --coverage` reports on).
# With SANITIZE it is sanitized too, so that a test run on it loses nothing
# of the sanitized twin's.
function(_mivo_add_coverage_twin name explore sanitize layout)
  if(WIN32)
    _mivo_note_no_twin_on_windows(${name} COVERAGE "mivo_host makes its coverage reports natively only; \
on Windows the panels are built and tested without counters")
    return()
  endif()
  set(twin ${name}_coverage)
  _mivo_add_twin(${name} ${twin} coverage "${explore}" "${layout}")
  _mivo_sources_folder(sources_folder ${twin})
  set(sources_file ${CMAKE_CURRENT_BINARY_DIR}/coverage/${name}_sources.cpp)
  file(CONFIGURE OUTPUT ${sources_file} CONTENT [=[
// Written by mivo_add_panel(@name@ ... COVERAGE): the folder of the panel's
// sources, which `mivo_host check --coverage` reports on.
extern "C" __attribute__((used)) const char mivo_panel_sources[] = "mivo-panel-sources=@sources_folder@";
]=] @ONLY)
  target_sources(${twin} PRIVATE ${sources_file})
  if(sanitize)
    _mivo_build_sanitized(${twin})
  endif()
  target_compile_options(${twin} PRIVATE --coverage -O0 -g)
  target_link_options(${twin} PRIVATE --coverage LINKER:--undefined=__gcov_dump)
  set_target_properties(${name} PROPERTIES MIVO_COVERAGE ${twin})
endfunction()

function(mivo_add_panel name)
  cmake_parse_arguments(PARSE_ARGV 1 P "EXPLORE;SANITIZE;COVERAGE" "LAYOUT" "SOURCES")
  if(NOT P_SOURCES)
    message(FATAL_ERROR "mivo_add_panel(${name}): SOURCES is empty")
  endif()
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mivo_add_panel(${name}): unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE mivo::panel)
  # Last on the command line, so these flags win over the build type's.
  mivo_shipped_flags(shipped)
  target_compile_options(${name} PRIVATE "$<$<OR:$<CONFIG:RelWithDebInfo>,$<STREQUAL:$<CONFIG>,>>:${shipped}>")
  # Hosts load the module by its plain name.
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(P_EXPLORE AND NOT WIN32)
    if(NOT TARGET mivo::explore)
      message(FATAL_ERROR "mivo_add_panel(${name}): EXPLORE needs mivo::explore, which this package lacks")
    endif()
    _mivo_build_for_exploration(${name})
  endif()
  if(WIN32)
    # Windows looks for the DLLs a module imports in the module's own folder
    # (mivo_host loads it so), so the string library goes beside it.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${name}> $<TARGET_FILE_DIR:${name}>
      COMMAND_EXPAND_LISTS VERBATIM)
  endif()
  _mivo_module_dir(module_dir ${name})
  set(layout "")
  if(P_LAYOUT)
    get_filename_component(layout ${P_LAYOUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    _mivo_copy_layout(${name} ${layout} ${module_dir})
  endif()
  set(sanitize OFF)
  if(P_SANITIZE OR MIVO_SANITIZE_PANELS)
    set(sanitize ON)
    _mivo_add_sanitized_twin(${name} "${P_EXPLORE}" "${layout}")
  endif()
  if(P_COVERAGE)
    _mivo_add_coverage_twin(${name} "${P_EXPLORE}" ${sanitize} "${layout}")
  endif()
endfunction()

# The module file the tests of `panel` run: its coverage twin's for a test
# that reports coverage (when it has one), else its sanitized twin's when it
# has one.
function(_mivo_tested_module out panel coverage)
  get_target_property(twin ${panel} MIVO_SANITIZED)
  if(coverage)
    get_target_property(twin ${panel} MIVO_COVERAGE)
  endif()
  if(twin)
    set(${out} $<TARGET_FILE:${twin}> PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${panel}> PARENT_SCOPE)
  endif()
endfunction()

# The command that runs mivo_host, in the variable named by `out`.
function(_mivo_host_command out)
  if(NOT TARGET mivo::host)
    message(FATAL_ERROR "the MivoPanel package has no mivo_host (mivo::host)")
  endif()
  set(command $<TARGET_FILE:mivo::host>)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(command ${CMAKE_CROSSCOMPILING_EMULATOR} ${command})
  endif()
  set(${out} ${command} PARENT_SCOPE)
endfunction()

function(_mivo_require_panel caller name panel)
  if(NOT panel)
    message(FATAL_ERROR "${caller}(${name}): PANEL is missing")
  endif()
  if(NOT TARGET ${panel})
    message(FATAL_ERROR "${caller}(${name}): PANEL ${panel} is not a target")
  endif()
endfunction()

# The absolute path of a file or folder argument, taken from the calling
# CMakeLists.txt's folder.
function(_mivo_source_path out path)
  get_filename_component(absolute ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${absolute} PARENT_SCOPE)
endfunction()

function(_mivo_no_unparsed caller name)
  if(ARGN)
    message(FATAL_ERROR "${caller}(${name}): unknown arguments ${ARGN}")
  endif()
endfunction()

function(mivo_add_scenario_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "STRICT" "PANEL;SCENARIO;ROUTER" "ARGS")
  _mivo_no_unparsed(mivo_add_scenario_test ${name} ${T_UNPARSED_ARGUMENTS})
  _mivo_require_panel(mivo_add_scenario_test ${name} "${T_PANEL}")
  if(NOT T_SCENARIO)
    message(FATAL_ERROR "mivo_add_scenario_test(${name}): SCENARIO is missing")
  endif()
  _mivo_host_command(command)
  _mivo_source_path(scenario ${T_SCENARIO})
  set(options "")
  if(T_ROUTER)
    _mivo_source_path(router ${T_ROUTER})
    set(options --router=${router})
  endif()
  if(T_STRICT)
    list(APPEND options --strict)
  endif()
  _mivo_tested_module(module ${T_PANEL} OFF)
  add_test(NAME ${name} COMMAND ${command} play ${options} ${T_ARGS} -- ${module} ${scenario})
endfunction()

function(mivo_add_check_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "STRICT;COVERAGE" "PANEL;ROUTER;LAYOUTS;TIMEOUT;DICT;CORPUS;SCENARIOS" "ARGS")
  _mivo_no_unparsed(mivo_add_check_test ${name} ${T_UNPARSED_ARGUMENTS})
  _mivo_require_panel(mivo_add_check_test ${name} "${T_PANEL}")
  _mivo_host_command(command)
  set(options "")
  if(T_ROUTER)
    _mivo_source_path(router ${T_ROUTER})
    list(APPEND options --router=${router})
  endif()
  if(T_LAYOUTS)
    _mivo_source_path(layouts ${T_LAYOUTS})
    list(APPEND options --layouts=${layouts})
  endif()
  if(T_TIMEOUT)
    if(NOT T_TIMEOUT MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "mivo_add_check_test(${name}): TIMEOUT takes milliseconds, not '${T_TIMEOUT}'")
    endif()
    list(APPEND options --timeout=${T_TIMEOUT})
  endif()
  if(T_STRICT)
    list(APPEND options --strict)
  endif()
  if(T_DICT)
    _mivo_source_path(dict ${T_DICT})
    list(APPEND options --dict=${dict})
  endif()
  if(T_CORPUS)
    get_filename_component(corpus ${T_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND options --corpus=${corpus})
  endif()
  if(T_SCENARIOS)
    _mivo_source_path(scenarios ${T_SCENARIOS})
    list(APPEND options --scenarios=${scenarios})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${folder})
  set(coverage OFF)
  if(T_COVERAGE)
    get_target_property(coverage ${T_PANEL} MIVO_COVERAGE)
    if(NOT coverage AND NOT WIN32)
      message(FATAL_ERROR "mivo_add_check_test(${name}): COVERAGE needs mivo_add_panel(${T_PANEL} ... COVERAGE)")
    endif()
    find_program(MIVO_GCOVR gcovr)
    if(coverage AND NOT MIVO_GCOVR)
      message(NOTICE "mivo_add_check_test(${name}): COVERAGE: gcovr was not found, so the test makes no coverage "
                     "report (Debian's package gcovr: apt install gcovr; or pip install gcovr)")
      set(coverage OFF)
    endif()
    if(coverage)
      list(APPEND options --coverage=${folder}/coverage)
    endif()
  endif()
  _mivo_tested_module(module ${T_PANEL} "${coverage}")
  add_test(NAME ${name} COMMAND ${command} check ${options} ${T_ARGS} -- ${module} WORKING_DIRECTORY ${folder})
endfunction()
