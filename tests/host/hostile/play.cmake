# The play group: what play and check make of a module that crashes or hangs
# in a scenario (the report's record of the run), one that sends a text more
# than the scenario expects, and a crash in a report the host delivers from
# its loop, whose reproducer shrinks.
set(play_src ${CMAKE_CURRENT_SOURCE_DIR}/play_panel.cpp)
mivo_hostile_module(status_crash ${play_src} 1)
mivo_hostile_module(value_hang ${play_src} 2)
mivo_hostile_module(extra_text ${play_src} 3)

set(play_fixtures ${PROJECT_SOURCE_DIR}/tests/host/fixtures)

# A crash in a report the host delivers from its loop after a pick: the
# replay names the scenario's line and the case does not, yet the reproducer
# replays as the same failure and shrinks to the one pick.
mivo_hostile_case(status_crash MODULE hostile_status_crash CHECK_ARGS --case=random-4
  CHECK "CRASHED +random-4: the module crashed [^\n]* during code 1 \\(router status\\) into panel #1"
        "reproducer: [^\n]*random-4.scenario \\(1 of [0-9]+ steps?\\)\n"
  PLAY_SCENARIO ${play_fixtures}/play_crash.scenario
  PLAY "the module crashed [^\n]* during code 1 \\(router status\\) into panel #1 at [^\n]*play_crash.scenario:4\n"
       "play_crash.scenario: 0 of 0 expectations met, 0 contract breaches \\(the run ended here\\)")
# The case's own limit, apart from the per-call one (kept out of its way here).
mivo_hostile_case(value_hang MODULE hostile_value_hang CHECK_ARGS --seeds=0 --timeout=2000 --call-timeout=60000
  CHECK "HUNG +every-code: no end within 2000 ms; stopped during code 7 \\(value notice\\) into panel #1"
  PLAY_SCENARIO ${play_fixtures}/play_hang.scenario
  PLAY "the module hung \\(no return within 10000 ms\\) during code 7 \\(value notice\\) into panel #1 at [^\n]*play_hang.scenario:4\n")

# The report after a crash and after a hang, read back: the scenario before
# it as it passed, that scenario with its line, cause and counts so far, the
# one after it not run; the quiet scenario has its note.
foreach(end IN ITEMS crash hang)
  set(report ${CMAKE_CURRENT_BINARY_DIR}/play_report_${end}.json)
  if(end STREQUAL "crash")
    set(module $<TARGET_FILE:hostile_status_crash>)
    set(status crashed)
    set(during "code 1 (router status) into panel #1")
  else()
    set(module $<TARGET_FILE:hostile_value_hang>)
    set(status hung)
    set(during "code 7 (value notice) into panel #1")
  endif()
  mivo_host_run(hostile_play_report_${end} CODE 2 REPORT ${report}
    ARGS play --trace=none --timeout=1000 --report=${report} ${module} ${play_fixtures}/play_quiet.scenario
         ${play_fixtures}/play_${end}.scenario ${play_fixtures}/play_quiet.scenario
    MATCH "play_quiet.scenario: note: no expectations; only the contract was checked\n"
    FIELDS "tool=mivo_host" "module=${module}" "scenarios/0/status=passed" "scenarios/0/total=0"
           "scenarios/1/file=${play_fixtures}/play_${end}.scenario" "scenarios/1/status=${status}"
           "scenarios/1/line=4" "scenarios/1/cause=:STRING" "scenarios/1/during=${during}" "scenarios/1/met=0"
           "scenarios/1/total=0" "scenarios/1/not_run=0" "scenarios/1/unmet=[]" "scenarios/1/breaches=[]"
           "scenarios/2/file=${play_fixtures}/play_quiet.scenario" "scenarios/2/status=not_run"
           "scenarios/2/met=:absent" "scenarios/3=:absent")
endforeach()

# One text more than the scenario expects is told once, and the lines after
# it match the texts after it; a step on what the layout or the world does
# not have, or after the panel is gone, is not run, as a pick is.
mivo_host_run(hostile_play_steps CODE 1 ARGS play --trace=none $<TARGET_FILE:hostile_extra_text>
  ${play_fixtures}/play_steps.scenario
  MATCH "^[^\n]*play_steps.scenario:6: unexpected text TP 'text=extra' '1' 'Mon_TALLY'\n"
        "play_steps.scenario:8: 'press' not run: no control 'Nowhere' on a loaded panel '1'\n"
        "play_steps.scenario:9: 'status' not run: no router at device 13\n"
        "play_steps.scenario:10: 'status' not run: router 12 has destinations 1 to [0-9]+\n"
        "play_steps.scenario:12: 'value' not run: no live panel \\(the panel is gone\\)\n"
        "play_steps.scenario: 3 of 4 expectations met, 4 steps not run, 0 contract breaches\n$")
