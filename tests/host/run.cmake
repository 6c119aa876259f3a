# mivo_host run: the console, its input from a file, its recordings played back.

# The console with its input from a file (natively it is also driven through
# a pseudo-terminal by host_console_test).
mivo_host_run(host_console_piped CODE 0 INPUT ${host_fixtures}/console_input.txt ARGS run $<TARGET_FILE:probe_good>
  MATCH "Sources: 3 \\(SRC 3\\)" "Sources: none" "Mon_TALLY: \"Hello\"" "Mon_TALLY: \"SRC 9\"" "bye")
# Its help says what a bare number picks from the layout's own first
# selector: here Takes, of 2 items, before Sources.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/takes_layouts/Tavrin.mivo_ui
  "panel 1\nselector Takes take 2\nitem 1 A\nitem 2 B\nselector Sources index 3\nitem 1 X\nitem 2 Y\nitem 3 Z\nlabel Mon_TALLY\n")
mivo_host_run(host_console_help_selectors CODE 0 INPUT ${host_fixtures}/console_input.txt
  ARGS run --layouts=${CMAKE_CURRENT_BINARY_DIR}/takes_layouts $<TARGET_FILE:probe_good>
  MATCH "(^|\n)commands: N \\(pick item N of Takes, 1 to 2\\)  pick PANEL" "\nTakes: 1=A 2=B\nSources: 1=X 2=Y 3=Z\n"
  REJECT "source N")

# A relative module path, as the README writes it: the layouts beside it are
# found from the working directory.
mivo_host_run(host_console_relative_module CODE 0 WORKDIR ${CMAKE_BINARY_DIR} INPUT ${host_fixtures}/console_input.txt
  ARGS run bin/$<TARGET_FILE_NAME:probe_good> MATCH "Sources: 3 \\(SRC 3\\)" "bye" REJECT "no panel loaded")
# The module's debug output in the console's trace.
mivo_host_run(host_debug_run CODE 0 INPUT ${host_fixtures}/console_input.txt ARGS run --trace=jsonl ${debug_probe}
  MATCH "\"panel\":1,\"kind\":\"debug\",\"text\":\"made a panel\"}\n"
        "\"panel\":1,\"kind\":\"debug\",\"text\":\"button index=3\"}\n" "bye")

# The console against the Tavrin module.
if(TARGET Tavrin)
  mivo_host_run(host_tavrin_console CODE 0 INPUT ${host_fixtures}/console_input.txt ARGS run $<TARGET_FILE:Tavrin>
    MATCH "Sources: 3 \\(SRC 3\\)" "Sources: none" "Mon_TALLY: \"Hello\"" "bye")
  # The console session recorded as a scenario, which play then passes; the
  # trace written to its file. The console runs on the real clock, so a
  # "wait" of a few milliseconds may stand between two typed steps.
  set(recorded ${CMAKE_CURRENT_BINARY_DIR}/recorded.scenario)
  mivo_host_run(host_tavrin_run_record CODE 0 INPUT ${host_fixtures}/console_input.txt WRITTEN ${recorded}
    ARGS run --record=${recorded} --trace-file=${CMAKE_CURRENT_BINARY_DIR}/run.trace $<TARGET_FILE:Tavrin>
    MATCH "bye" REJECT "host>panel"
    WRITTEN_MATCH "^start\nsent SD 'Ostrel HD-SDI Router'\nsent PS '1' 'Tavrin.mivo_ui'\n"
                  "\npick 1 Sources 3\nsent RC 12 3 64 ',' 0\nsent ET 1 200\nsent TP 'text=SRC 3' '1' 'Mon_TALLY'\nwait 200\nsent ET 1\n"
                  "\nstatus 12 64 Hello\nsent TP 'text=Hello' '1' 'Mon_TALLY'\n(wait [0-9]+\n)?route 12 9 64\n"
                  "\ncontrol 1 Mon_TALLY text 'SRC 9'\nunload\nsent RU 12\nsent AS\n$")
  set_tests_properties(host_tavrin_run_record PROPERTIES FIXTURES_SETUP recorded_session)
  mivo_host_run(host_tavrin_play_recorded CODE 0 ARGS play --trace=none $<TARGET_FILE:Tavrin> ${recorded}
    MATCH "recorded.scenario: 16 of 16 expectations met, 0 contract breaches")
  set_tests_properties(host_tavrin_play_recorded PROPERTIES FIXTURES_REQUIRED recorded_session)
  # The console's press and unload, and a control's states besides its text
  # (the alarm group of probe_alarm, tests/host/serve), recorded and played.
  set(alarm_recorded ${CMAKE_CURRENT_BINARY_DIR}/console_alarm.scenario)
  mivo_host_run(host_console_press_unload CODE 0 INPUT ${host_fixtures}/console_alarm_input.txt
    WRITTEN ${alarm_recorded} ARGS run --record=${alarm_recorded} $<TARGET_FILE:probe_alarm>
    MATCH "alm_Link: \"\" \\[alarm=\"1\" value=\"1\"\\] \\| alm_Power: \"\" \\[alarm=\"1\" value=\"1\"\\]" "bye"
    WRITTEN_MATCH "\npress 1 ActionAll alarm=1\nsent XI '1' 'alm_'\nsent TP 'alarm=1' '1' 'alm_Link'\n"
                  "\ncontrol 1 alm_Link alarm 1\n" "\nunload\nsent AS\n$")
  set_tests_properties(host_console_press_unload PROPERTIES FIXTURES_SETUP console_alarm)
  mivo_host_run(host_console_press_unload_played CODE 0 ARGS play --trace=none $<TARGET_FILE:probe_alarm> ${alarm_recorded}
    MATCH "console_alarm.scenario: 13 of 13 expectations met, 0 contract breaches")
  set_tests_properties(host_console_press_unload_played PROPERTIES FIXTURES_REQUIRED console_alarm)
  mivo_host_run(host_tavrin_run_trace_file CODE 0 INPUT ${host_fixtures}/console_input.txt
    WRITTEN ${CMAKE_CURRENT_BINARY_DIR}/run_only.trace
    ARGS run --trace-file=${CMAKE_CURRENT_BINARY_DIR}/run_only.trace $<TARGET_FILE:Tavrin>
    MATCH "bye" REJECT "host>panel"
    WRITTEN_MATCH "host>panel  2 button event panel=\"1\" control=\"Sources\" command=\"index=3\"\n"
                  "panel>host  AS\n")
  mivo_host_run(host_tavrin_console_relative CODE 0 WORKDIR ${CMAKE_BINARY_DIR} INPUT ${host_fixtures}/console_input.txt
    ARGS run bin/$<TARGET_FILE_NAME:Tavrin> MATCH "Sources: 3 \\(SRC 3\\)" "bye" REJECT "no panel loaded")
endif()
