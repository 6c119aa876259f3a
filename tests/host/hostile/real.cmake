# The real group: a panel with two timers (real_panel.cpp) in a world of its
# own. The default cases send only what a real host could: every tick the
# battery's traces hold comes from the host's clock, to a running timer, no
# earlier than its interval. What a real host would not send (a tick before
# its time) is the case out-of-contract's alone, and its failure says so.
set(real_src ${CMAKE_CURRENT_SOURCE_DIR}/real_panel.cpp)
set(real_fixtures ${PROJECT_SOURCE_DIR}/tests/host/fixtures/real)
set(real_options --router=${real_fixtures}/clips.router --layouts=${real_fixtures})
mivo_hostile_modules(real ${real_src} FIRST 0 FAULTS none early)

# Every tick of every default case's trace comes from the host's clock: to a
# running timer, no earlier than its interval after its start or last tick;
# every router status is of a destination the panel watched (1 to 4) or the
# one next to them the router has (5). The reader itself is shown to see
# ticks the clock could not give and other statuses, in out-of-contract's
# trace. (null-host has no real host: it sends every code.)
add_test(NAME hostile_real_none_ticks COMMAND ${MIVO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/real_sends.py
  --workdir ${CMAKE_CURRENT_BINARY_DIR}/check_out/hostile_real_none_ticks --least 1000 --statuses 3:1-5
  --stray out-of-contract --skip null-host --
  ${host_emulator} $<TARGET_FILE:mivo_host> check ${real_options} --trace-dir=traces $<TARGET_FILE:hostile_real_none>)
set_tests_properties(hostile_real_none_ticks PROPERTIES TIMEOUT 300)

# A fault only a tick before its time reaches fails out-of-contract alone,
# which says a real host would not send it, and leaves a reproducer with the
# tick as a step, which play replays as the same breach.
mivo_check_run(hostile_real_early_check CODE 2 ARGS check --only-failed ${real_options} $<TARGET_FILE:hostile_real_early>
  MATCH "^checking [^\n]*\n  FAILED   out-of-contract: a real host would not send this, but the panel should survive it: a contract breach[^\n]*\n[^\n]*unknown command word ZZ in \"ZZ early\"\n *reproducer: mivo_host-failures/out-of-contract.scenario \\(1 of [0-9]+ steps\\)\n13 cases: 12 passed, 1 failed\n$"
  FILES "mivo_host-failures/out-of-contract.scenario=\n# failed: a real host would not send this, but the panel should survive it: a contract breach[^\n]*\n[^\n]*\nstart\ntick 2\n$"
  REPLAY play --trace=none ${real_options} $<TARGET_FILE:hostile_real_early> mivo_host-failures/out-of-contract.scenario
  REPLAY_CODE 2 REPLAY_MATCH "contract breach: panel #1: unknown command word ZZ in \"ZZ early\"")
