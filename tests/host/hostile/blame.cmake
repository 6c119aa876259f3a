# The host's blame: what it reads of the module's memory is read under the
# module guard or checked first, and a call from another thread is refused,
# so each fault below is the module's crash or breach, never "the host
# failed"; and a long wait on a fast timer keeps only the texts a later step
# can read.
set(blame_source ${CMAKE_CURRENT_SOURCE_DIR}/blame_panel.cpp)
mivo_hostile_modules(blame ${blame_source}
  FAULTS garbage_answer freed_buffer record_pointer thread_later thread_during ticker)
find_package(Threads REQUIRED)
foreach(fault thread_later thread_during)
  target_link_libraries(hostile_blame_${fault} PRIVATE Threads::Threads)
endforeach()

set(blame_dir ${CMAKE_CURRENT_BINARY_DIR}/blame)
file(MAKE_DIRECTORY ${blame_dir})
file(WRITE ${blame_dir}/request.scenario "start\nrequest x\n")
file(WRITE ${blame_dir}/pick.scenario "start\npick 1 Sources 3\n")
file(WRITE ${blame_dir}/pick_on.scenario "start\npick 1 Sources 3\nrouted 12 3 64\n")
# A foreign thread's route would show in the router and among the texts.
file(WRITE ${blame_dir}/thread.scenario
  "start\npick 1 Sources 3\nvalue 1\nsent PS '1' 'Tavrin.mivo_ui'\nsent RC 12 3 64 ',' 0\nnothing\nrouted 12 3 64\n")
set(blame_check --timeout=5000 --seeds=1)
set(blame_thread "called the host from another thread \\(code 0, refused: nothing performed\\)")

# A garbage answer pointer (0x10) is read inside the guard: the module crashed.
set(answer_crash "the module crashed \\([^)]+\\) during code 3 \\(command request\\) into panel #1")
mivo_hostile_case(blame_garbage_answer MODULE hostile_blame_garbage_answer CHECK_ARGS ${blame_check}
  CHECK "CRASHED +command-requests: ${answer_crash}"
  PLAY_SCENARIO ${blame_dir}/request.scenario PLAY "${answer_crash} at [^\n]*request.scenario:2")
# The split command's buffer released by the module: its own call fails (the
# allocator refuses a block it never gave; natively, where glibc says so, and
# not under AddressSanitizer, which reports the free itself).
if(NOT WIN32 AND NOT MIVO_SANITIZE)
  set(freed_crash "the module crashed \\(signal 6\\) during code 2 \\(button event\\) into panel #1")
  mivo_hostile_case(blame_freed_buffer MODULE hostile_blame_freed_buffer CHECK_ARGS ${blame_check}
    CHECK "CRASHED +[a-z0-9-]+: ${freed_crash}"
    PLAY_SCENARIO ${blame_dir}/pick.scenario PLAY "${freed_crash} at [^\n]*pick.scenario:2")
endif()
# A pointer of the record overwritten: a breach; the host never follows or
# releases it.
set(record_breach "contract breach: panel #1: the panel wrote into the host's button event record")
mivo_hostile_case(blame_record_pointer MODULE hostile_blame_record_pointer CHECK_ARGS ${blame_check}
  CHECK "FAILED +every-code: a contract breach" "the panel wrote into the host's button event record"
  PLAY_SCENARIO ${blame_dir}/pick_on.scenario PLAY "pick_on.scenario:2: ${record_breach}"
  "pick_on.scenario: 1 of 1 expectation met, 1 contract breach")
# Calls from another thread, after the call returned and during it: refused,
# nothing performed (the route stays, no text waits), one breach.
foreach(fault thread_later thread_during)
  mivo_hostile_case(blame_${fault} MODULE hostile_blame_${fault} CHECK_ARGS ${blame_check}
    CHECK "FAILED +random-1: a contract breach" "${blame_thread}"
    PLAY_SCENARIO ${blame_dir}/thread.scenario PLAY "contract breach: panel #1: ${blame_thread}"
    "thread.scenario: 4 of 4 expectations met, 1 contract breach")
endforeach()

# A 1 ms timer through a wait of 2,000,000 ms (each tick sends a text of 230
# characters): `sent` after it takes the first, and nothing else is kept. Play
# runs natively under a memory limit that the texts of the wait would pass
# many times over; check passes.
mivo_host_run(hostile_blame_ticker_check CODE 0 ARGS check ${blame_check} $<TARGET_FILE:hostile_blame_ticker>
  MATCH "10 cases: 10 passed, 0 failed")
if(NOT WIN32 AND NOT MIVO_SANITIZE)
  string(REPEAT "t" 200 tick_text)
  file(WRITE ${blame_dir}/long_wait.scenario
    "start\nforget\nwait 2000000\nsent TP 'text=${tick_text}' '1' 'Mon_TALLY'\nwait 1000000\n")
  mivo_command_run(hostile_blame_ticker_play CODE 0
    RUN /bin/sh -c "ulimit -v 200000 && exec \"$0\" \"$@\"" $<TARGET_FILE:mivo_host> play --trace=none
        $<TARGET_FILE:hostile_blame_ticker> ${blame_dir}/long_wait.scenario
    MATCH "long_wait.scenario: 1 of 1 expectation met, 0 contract breaches")
  set_tests_properties(hostile_blame_ticker_play PROPERTIES TIMEOUT 300)
endif()
