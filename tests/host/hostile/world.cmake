# The world group: a panel of its own shape (two selectors, a Take button
# whose command is "take", alarm buttons, the requests "take" and "status", a
# router "Studio Router B" at device 7 whose destinations start at 10), with a
# fault behind each thing it set up itself. The battery must reach each one
# from the panel's own layout, watches, timers and literals, and leave a
# reproducer that play replays with exit code 2; the well-behaved one passes.
set(world_src ${CMAKE_CURRENT_SOURCE_DIR}/world_panel.cpp)
set(world_fixtures ${PROJECT_SOURCE_DIR}/tests/host/fixtures/world)
set(world_router ${world_fixtures}/studio_b.router)
configure_file(${world_fixtures}/studio.mivo_ui ${CMAKE_BINARY_DIR}/bin/studio.mivo_ui COPYONLY)
mivo_hostile_modules(world ${world_src} FIRST 0
  FAULTS none take_crash status_crash timer_hang answer_leak missing_layout)

# The well-behaved one passes the battery in its own world, through the SDK's
# helper with every argument; in the built-in world check names the router
# it asked for (and still passes: the panel drives nothing without it).
mivo_add_check_test(hostile_world_none_check PANEL hostile_world_none ROUTER ${world_router}
  LAYOUTS ${world_fixtures} TIMEOUT 20000 ARGS --seeds=6 --only-failed)
set_tests_properties(hostile_world_none_check PROPERTIES
  PASS_REGULAR_EXPRESSION "^checking [^\n]*\n15 cases: 15 passed, 0 failed\n$")
mivo_add_scenario_test(hostile_world_none_take PANEL hostile_world_none SCENARIO ${world_fixtures}/take.scenario
  ROUTER ${world_router} ARGS --trace=none --timeout=20000)
set_tests_properties(hostile_world_none_take PROPERTIES
  PASS_REGULAR_EXPRESSION "take.scenario: 10 of 10 expectations met, 0 contract breaches\n")
set(no_router_report ${CMAKE_CURRENT_BINARY_DIR}/world_no_router.json)
mivo_host_run(hostile_world_no_router_check CODE 0 ARGS check --only-failed --report=${no_router_report} $<TARGET_FILE:hostile_world_none>
  REPORT ${no_router_report} FIELDS "cases/2/name=create-destroy"
    "cases/2/notes/0=the panel asked for the router \"Studio Router B\", which this world has not: give --router FILE"
    "cases/1/notes=:absent"
  MATCH "^checking [^\n]*\n  note     the panel asked for the router \"Studio Router B\", which this world has not: give --router FILE\n13 cases: 13 passed, 0 failed\n$")
mivo_host_run(hostile_world_other_router_check CODE 0 ARGS check --only-failed --case=create-destroy
  --router=${PROJECT_SOURCE_DIR}/host/scenarios/no_router.router $<TARGET_FILE:hostile_world_none>
  MATCH "note     the panel asked for the router \"Studio Router B\", which \"[^\"]*no_router.router\" has not\n")
# A layout file that is not there fails the case that makes a panel, naming it.
mivo_host_run(hostile_world_missing_layout_check CODE 2 ARGS check --router=${world_router} $<TARGET_FILE:hostile_world_missing_layout>
  MATCH "\n  FAILED   create-destroy: layout not loaded: no file [^\n]*studio_gone.mivo_ui\n" "13 cases: 12 passed, 1 failed\n$")

# So does a layout file without the panel "PS" names.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/other_layouts/studio.mivo_ui "panel A\nlabel Tally\n")
mivo_host_run(hostile_world_absent_panel_check CODE 2 ARGS check --router=${world_router} --case=create-destroy
  --layouts=${CMAKE_CURRENT_BINARY_DIR}/other_layouts $<TARGET_FILE:hostile_world_none>
  MATCH "\n  FAILED   create-destroy: layout not loaded: [^\n]*other_layouts/studio.mivo_ui has no panel \"B\"\n")

# Faults behind the panel's own set-up, each found by the default battery and
# left as a shrunk reproducer whose replay line holds the world, and which
# play replays as the same failure.
set(world_replay "Replay: (wine )?[^ \n]*mivo_host(\\.exe)? play --router=[^\n]*studio_b.router --timeout=[0-9]+ [^\n]*")
set(world_options --router=${world_router})
mivo_check_run(hostile_world_take_crash CODE 2 ARGS check ${world_options} $<TARGET_FILE:hostile_world_take_crash>
  MATCH "CRASHED +random-[0-9]: the module crashed [^\n]* during code 2 \\(button event\\) into panel #1 \\(step [0-9]+: press B [A-Za-z]+ take\\)"
        "reproducer: mivo_host-failures/random-1.scenario \\(3 of [0-9]+ steps\\)"
  FILES "mivo_host-failures/random-1.scenario=${world_replay}\nstart\npress B [A-Za-z]+ take[^\n]*\npress B [A-Za-z]+ take[^\n]*\npress B [A-Za-z]+ take[^\n]*\n$"
  REPLAY play --trace=none ${world_options} $<TARGET_FILE:hostile_world_take_crash> mivo_host-failures/random-1.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module crashed [^\n]* during code 2 \\(button event\\) into panel #1 at [^\n]*random-1.scenario:7")
mivo_check_run(hostile_world_status_crash CODE 2 ARGS check ${world_options} --case=random-2 $<TARGET_FILE:hostile_world_status_crash>
  MATCH "CRASHED +random-2: the module crashed [^\n]* during code 1 \\(router status\\) into panel #1 \\(step [0-9]+: status 7 12 ''\\)"
        "reproducer: mivo_host-failures/random-2.scenario \\(1 of [0-9]+ steps?\\)"
  FILES "mivo_host-failures/random-2.scenario=${world_replay}\nstart\nstatus 7 12 ''\n$"
  REPLAY play --trace=none ${world_options} $<TARGET_FILE:hostile_world_status_crash> mivo_host-failures/random-2.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module crashed [^\n]* during code 1 \\(router status\\) into panel #1 at [^\n]*random-2.scenario:5")
mivo_check_run(hostile_world_timer_hang CODE 2 ARGS check ${world_options} --case=random-1
  $<TARGET_FILE:hostile_world_timer_hang>
  MATCH "HUNG +random-1: the module hung \\(no return within 2000 ms\\) during code 4 \\(timer tick\\) into panel #1"
        "reproducer: mivo_host-failures/random-1.scenario \\(1 of [0-9]+ steps?\\)"
  FILES "mivo_host-failures/random-1.scenario=Replay: [^\n]* --timeout=2000 [^\n]*\nstart\n(tick 2|wait [0-9]+)\n$"
  REPLAY play --trace=none ${world_options} --timeout=2000 $<TARGET_FILE:hostile_world_timer_hang> mivo_host-failures/random-1.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module hung \\(no return within 2000 ms\\) during code 4 \\(timer tick\\) into panel #1")

# Answers never released: the heap's growth per answer of "status" fails
# the leak case, which names it (natively and on Windows alike).
mivo_host_run(hostile_world_answer_leak_check CODE 2 ARGS check ${world_options} $<TARGET_FILE:hostile_world_answer_leak>
  MATCH "\n  FAILED   answer-leak: `status` leaks [0-9.]+ bytes per answer\n"
        "13 cases: 12 passed, 1 failed\n$")
# The module's leak is what the case measures; LeakSanitizer would also end
# every other case that asks it for answers (as a crash at their end).
if(MIVO_SANITIZE)
  set_tests_properties(hostile_world_answer_leak_check PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
