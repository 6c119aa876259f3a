# The ends of the process that are the module's: an exit, _exit, abort, a
# signal it raises, a SIGKILL of its own, a fork, an output flood and a hang
# in its destructor. check reports each as the case's failure in its own
# words, never "ok" and never a false HUNG, with every process of the case
# gone; play ends with exit code 2 and the same words. A _exit runs no code
# of the host's, so only check (the parent of the case) can tell it; a
# SIGKILL likewise. Fork and SIGKILL are native only.

# The faults in the order of their HOSTILE_FAULT numbers in ends_panel.cpp.
set(ends_faults exit underscore_exit abort sigterm sigkill fork flood destructor_hang button_hang)
set(ends_native_only)
if(WIN32)
  set(ends_native_only sigkill fork)
endif()
mivo_hostile_modules(ends ${CMAKE_CURRENT_SOURCE_DIR}/ends_panel.cpp FAULTS ${ends_faults} SKIP ${ends_native_only})
set(ends_pids ${CMAKE_CURRENT_BINARY_DIR}/ends_fork.pids)
if(NOT WIN32)
  target_compile_definitions(hostile_ends_fork PRIVATE HOSTILE_PID_FILE="${ends_pids}")
endif()

# Four button events, and one panel ended through its destructor.
set(ends_presses ${CMAKE_CURRENT_BINARY_DIR}/ends_presses.scenario)
file(WRITE ${ends_presses} "start\npress 1 Sources index=1\npress 1 Sources index=2\npress 1 Sources index=3\npress 1 Sources index=4\n")
set(ends_unload ${CMAKE_CURRENT_BINARY_DIR}/ends_unload.scenario)
file(WRITE ${ends_unload} "start\nunload\n")

set(ends_check --seeds=1 --events=20 --timeout=3000)
set(in_button "during code 2 \\(button event\\) into panel #1")
set(at_press "${in_button} at [^\n]*ends_presses.scenario:2\n")

mivo_hostile_case(ends_exit MODULE hostile_ends_exit CHECK_ARGS ${ends_check}
  CHECK "CRASHED +every-code: the module ended the process with exit[^\n]* ${in_button}" "cases: [0-9]+ passed, [1-9]"
  PLAY_SCENARIO ${ends_presses} PLAY "the module ended the process with exit[^\n]* ${at_press}")
mivo_hostile_case(ends_underscore_exit MODULE hostile_ends_underscore_exit CHECK_ARGS ${ends_check}
  CHECK "CRASHED +every-code: the process ended with exit code 0 before the case's end")
if(WIN32)
  set(abort_words "abort")
else()
  set(abort_words "signal 6")
endif()
mivo_hostile_case(ends_abort MODULE hostile_ends_abort CHECK_ARGS ${ends_check}
  CHECK "CRASHED +every-code: the module crashed \\(${abort_words}\\) ${in_button}"
  PLAY_SCENARIO ${ends_presses} PLAY "the module crashed \\(${abort_words}\\) ${at_press}")
mivo_hostile_case(ends_sigterm MODULE hostile_ends_sigterm CHECK_ARGS ${ends_check}
  CHECK "CRASHED +every-code: the module ended the process with signal 15 \\(SIGTERM\\) ${in_button}"
  PLAY_SCENARIO ${ends_presses} PLAY "the module ended the process with signal 15 \\(SIGTERM\\) ${at_press}")
mivo_hostile_case(ends_destructor_hang MODULE hostile_ends_destructor_hang
  CHECK_ARGS --timeout=1000 --case=create-destroy --case=random-1 --events=5
  CHECK "HUNG +create-destroy: no end within 1000 ms; stopped during the destructor of panel #1"
  PLAY_SCENARIO ${ends_unload} PLAY_ARGS --timeout=1000
  PLAY "the module hung \\(no return within 1000 ms\\) during the destructor of panel #1 at [^\n]*ends_unload.scenario:2\n")
# 20 MB on each stream per button event, then a crash in the destructor:
# check keeps 64 KiB of each end of a case's output, and the crash line
# after the flood (the flood's last bytes still in the module's stdio
# buffers) is not lost; the case's time holds.
# (Under the Windows emulator the pipe is slow: the flood takes seconds,
# within one call; the per-call limit is the case's time here.)
set(flood_timeout 3000)
if(WIN32)
  set(flood_timeout 30000)
endif()
mivo_hostile_case(ends_flood MODULE hostile_ends_flood CHECK_ARGS --seeds=1 --events=20 --timeout=${flood_timeout}
  --call-timeout=${flood_timeout} --case=every-code --case=random-1
  CHECK "CRASHED +every-code: the module crashed \\(${abort_words}\\) during the destructor of panel #1"
        "\\[[0-9]+ bytes of output cut\\]" "CRASHED +random-1: the module crashed"
  CHECK_MOST_BYTES 600000)
set_tests_properties(hostile_ends_flood_check PROPERTIES TIMEOUT 120)

if(NOT WIN32)
  mivo_hostile_case(ends_sigkill MODULE hostile_ends_sigkill CHECK_ARGS ${ends_check}
    CHECK "CRASHED +every-code: killed by signal 9" "cases: [0-9]+ passed, [1-9]")
  # The copy of a fork ends at once (it never notes that it ran); the
  # original is told at its return into the host, just once; afterwards no
  # copy is left.
  mivo_hostile_case(ends_fork MODULE hostile_ends_fork CHECK_ARGS ${ends_check}
    CHECK "CRASHED +every-code: the module forked the process \\(its copy was ended\\) ${in_button}"
    PLAY_SCENARIO ${ends_presses}
    PLAY "^mivo_host: the module forked the process \\(its copy was ended\\) ${at_press}[^\n]*\\(the run ended here\\)\n$")
  add_test(NAME hostile_ends_fork_start COMMAND ${CMAKE_COMMAND} -E rm -f ${ends_pids})
  add_test(NAME hostile_ends_fork_gone COMMAND ${CMAKE_COMMAND} -DPIDS=${ends_pids}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/ends_gone.cmake)
  set_tests_properties(hostile_ends_fork_start PROPERTIES FIXTURES_SETUP hostile_ends_fork)
  set_tests_properties(hostile_ends_fork_gone PROPERTIES FIXTURES_CLEANUP hostile_ends_fork)
  set_tests_properties(hostile_ends_fork_check hostile_ends_fork_play PROPERTIES FIXTURES_REQUIRED hostile_ends_fork)
endif()
