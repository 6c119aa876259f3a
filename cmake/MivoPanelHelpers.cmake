# The CMake helpers of the panel SDK, the same in this project and in the
# installed package (MivoPanelConfig.cmake includes this file):
#
#   mivo_add_panel(<name> SOURCES <files...> [LAYOUT <file>] [EXPLORE])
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
#
#   mivo_shipped_flags(<out>)
#     The compiler flags of a shipped module, as a list in <out>: the flags
#     the SDK's own libraries and Tavrin are built with, and those mivo_add_panel
#     gives a user's panel.
#
#   mivo_add_scenario_test(<name> PANEL <target> SCENARIO <file> [ROUTER <file>] [ARGS <arguments...>])
#     A ctest test that plays the scenario with mivo_host against the panel:
#     `mivo_host play [--router=FILE] [ARGS...] MODULE SCENARIO`, passing when
#     every expectation is met and the panel kept the host contract.
#
#   mivo_add_check_test(<name> PANEL <target> [ROUTER <file>] [LAYOUTS <dir>] [TIMEOUT <ms>]
#                       [DICT <file>] [ARGS <arguments...>])
#     A ctest test that runs mivo_host's check battery on the panel:
#     `mivo_host check [--router=FILE] [--layouts=DIR] [--timeout=MS] [--dict=FILE]
#     [ARGS...] MODULE`, in the test's own folder (where failed cases leave their
#     reproducers, mivo_host-failures/). ROUTER is the world the panel needs
#     (its router and registry): without it the battery drives the built-in
#     world; LAYOUTS where its layouts are (default: beside the module);
#     TIMEOUT the time each case may take; DICT a dictionary of the words
#     its requests take (one a line); ARGS any other options of check.
#
# Relative file names are taken from the calling CMakeLists.txt's folder.
# When cross-compiling, the tests run mivo_host through
# CMAKE_CROSSCOMPILING_EMULATOR (wine with the SDK's toolchain file).
include_guard(GLOBAL)

# Optimised for speed with the debug information kept: -O3 runs the module's
# events in fewer instructions than -O2 (`make bench` measured both).
function(mivo_shipped_flags out)
  set(${out} -O3 -g PARENT_SCOPE)
endfunction()

function(mivo_add_panel name)
  cmake_parse_arguments(PARSE_ARGV 1 P "EXPLORE" "LAYOUT" "SOURCES")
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
    target_compile_options(${name} PRIVATE -fsanitize-coverage=trace-pc,trace-cmp)
    target_link_options(${name} PRIVATE LINKER:--wrap=memcmp,--wrap=strcmp,--wrap=strncmp)
    target_link_libraries(${name} PRIVATE mivo::explore)
  endif()
  if(WIN32)
    # Windows looks for the DLLs a module imports in the module's own folder
    # (mivo_host loads it so), so the string library goes beside it.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${name}> $<TARGET_FILE_DIR:${name}>
      COMMAND_EXPAND_LISTS VERBATIM)
  endif()
  if(P_LAYOUT)
    get_filename_component(layout ${P_LAYOUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(layout_name ${layout} NAME)
    get_target_property(module_dir ${name} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT module_dir)
      set(module_dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    add_custom_command(OUTPUT ${module_dir}/${layout_name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${layout} ${module_dir}/${layout_name}
      DEPENDS ${layout} COMMENT "Copying the layout of ${name}" VERBATIM)
    add_custom_target(${name}_layout DEPENDS ${module_dir}/${layout_name})
    add_dependencies(${name} ${name}_layout)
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
  cmake_parse_arguments(PARSE_ARGV 1 T "" "PANEL;SCENARIO;ROUTER" "ARGS")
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
  add_test(NAME ${name} COMMAND ${command} play ${options} ${T_ARGS} -- $<TARGET_FILE:${T_PANEL}> ${scenario})
endfunction()

function(mivo_add_check_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "PANEL;ROUTER;LAYOUTS;TIMEOUT;DICT" "ARGS")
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
  if(T_DICT)
    _mivo_source_path(dict ${T_DICT})
    list(APPEND options --dict=${dict})
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${folder})
  add_test(NAME ${name} COMMAND ${command} check ${options} ${T_ARGS} -- $<TARGET_FILE:${T_PANEL}>
           WORKING_DIRECTORY ${folder})
endfunction()
