# mivo_host play: scenarios replayed, their traces, reports and JUnit.

# Playing: met and unmet expectations, the two trace formats, a crash.
mivo_host_run(host_play_probe CODE 0 ARGS play $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  MATCH "panel>host  RC 12 3 64 ',' 0" "state       1/Mon_TALLY text=\"SRC 3\"" "17 of 17 expectations met, 0 contract breaches")
mivo_host_run(host_play_unmet CODE 1 ARGS play --trace=none $<TARGET_FILE:probe_good> ${host_fixtures}/unmet.scenario
  MATCH "unmet.scenario:5: expected RC 12 4 64 ',' 0, got RC 12 3 64 ',' 0"
        "unmet.scenario:7: expected 1/Sources select=\"4\", got \"3\""
        "unmet.scenario:8: expected nothing sent, got 1: TP 'text=SRC 3' '1' 'Mon_TALLY'"
        "unmet.scenario:9: expected destination 64 on source 4, got source 3")
mivo_host_run(host_play_jsonl CODE 0 ARGS play --trace=jsonl $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  MATCH "{\"t\":0,\"panel\":1,\"kind\":\"send\",\"code\":0,\"text\":\"SD 'Ostrel HD-SDI Router'\"}"
        "{\"t\":200,\"panel\":1,\"kind\":\"call\",\"code\":4,\"id\":1}"
        "^{\"t\":0,\"kind\":\"scenario\",\"file\":\"[^\"]*probe.scenario\"}\n"
        "{\"t\":0,\"panel\":1,\"kind\":\"step\",\"where\":\"[^\"]*probe.scenario:10\",\"text\":\"pick 1 Sources 3\"}"
        "{\"t\":200,\"panel\":1,\"kind\":\"met\",\"where\":\"[^\"]*probe.scenario:20\"}"
        "{\"t\":[0-9]+,\"kind\":\"result\",\"file\":\"[^\"]*probe.scenario\",\"status\":\"passed\",\"met\":17,\"total\":17,\"not_run\":0,\"breaches\":0,\"warnings\":0}\n"
  REJECT "host>panel")
# The play report, read back field by field: a breach, unmet expectations
# with their line, expected and got; a crash leaves its scenario "crashed"
# with its line (more in hostile/play.cmake).
set(report ${CMAKE_CURRENT_BINARY_DIR}/play_report.json)
mivo_host_run(host_play_report CODE 2 REPORT ${report}
  ARGS play --trace=none --report ${report} $<TARGET_FILE:probe_double_handback> ${host_fixtures}/probe.scenario
       ${host_fixtures}/unmet.scenario
  FIELDS "tool=mivo_host" "version=${PROJECT_VERSION}" "module=$<TARGET_FILE:probe_double_handback>"
         "scenarios/0/file=${host_fixtures}/probe.scenario" "scenarios/0/status=breached" "scenarios/0/met=17"
         "scenarios/0/total=17" "scenarios/0/not_run=0" "scenarios/0/unmet=[]"
         "scenarios/0/breaches/0/where=${host_fixtures}/probe.scenario:3"
         "scenarios/0/breaches/0/message=handed back the reply \"12 0\" of SD twice"
         "scenarios/1/status=breached" "scenarios/1/met=1" "scenarios/1/total=5"
         "scenarios/1/unmet/0/line=5" "scenarios/1/unmet/0/expected=RC 12 4 64 ',' 0"
         "scenarios/1/unmet/0/got=RC 12 3 64 ',' 0" "scenarios/1/unmet/3/line=9"
         "scenarios/1/unmet/3/expected=destination 64 on source 4" "scenarios/1/unmet/3/got=source 3")
set(report ${CMAKE_CURRENT_BINARY_DIR}/play_report_unmet.json)
mivo_host_run(host_play_report_unmet CODE 1 REPORT ${report}
  ARGS play --trace=none --report=${report} $<TARGET_FILE:probe_good> ${host_fixtures}/not_run.scenario
  FIELDS "scenarios/0/status=unmet" "scenarios/0/met=0" "scenarios/0/total=2" "scenarios/0/not_run=3"
         "scenarios/0/unmet/1/line=8" "scenarios/0/unmet/1/expected=X" "scenarios/0/unmet/1/got=nothing"
         "scenarios/0/breaches=[]")
set(report ${CMAKE_CURRENT_BINARY_DIR}/play_report_crash.json)
mivo_host_run(host_play_report_crash CODE 2 REPORT ${report}
  ARGS play --trace=none --report=${report} $<TARGET_FILE:probe_crash> ${host_fixtures}/crash.scenario
  FIELDS "scenarios/0/file=${host_fixtures}/crash.scenario" "scenarios/0/status=crashed" "scenarios/0/line=3")
mivo_host_run(host_play_report_unwritable CODE 2
  ARGS play --report=${host_fixtures} $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  MATCH "fixtures: cannot write the report\n" REJECT "expectations met")

# The readable trace: each scenario under a header, each step as file:line
# before the messages it caused, each expectation's result, a closing line.
mivo_host_run(host_play_trace_steps CODE 1 ARGS play $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  ${host_fixtures}/unmet.scenario
  MATCH "^==== scenario [^\n]*probe.scenario\n\\[     0 ms\\]     step        [^\n]*probe.scenario:3 start\n"
        "step        [^\n]*probe.scenario:10 pick 1 Sources 3\n[^\n]*state       1/Sources select=\"3\"\n[^\n]*host>panel  2 button event"
        "step        [^\n]*probe.scenario:11 sent RC 12 3 64 ',' 0\n[^\n]*met         [^\n]*probe.scenario:11\n"
        "==== [^\n]*probe.scenario: 17 of 17 expectations met, 0 contract breaches\n==== scenario [^\n]*unmet.scenario\n"
        "UNMET       [^\n]*unmet.scenario:5: expected RC 12 4 64 ',' 0, got RC 12 3 64 ',' 0")
mivo_host_run(host_play_crash CODE 2 ARGS play $<TARGET_FILE:probe_crash> ${host_fixtures}/crash.scenario
  MATCH "the module crashed \\([a-z]+ [0-9xA-F]+\\) during code 2 \\(button event\\) into panel #1 at [^\n]*crash.scenario:3\n"
        "crash.scenario: 0 of 0 expectations met, 0 contract breaches \\(the run ended here\\)")
# A call that does not return within --timeout ends the run as a hang, with
# the step's file:line and the summary so far.
mivo_host_run(host_play_hang CODE 2 ARGS play --timeout=500 $<TARGET_FILE:probe_hang> ${host_fixtures}/hang.scenario
  MATCH "the module hung \\(no return within 500 ms\\) during code 7 \\(value notice\\) into panel #1 at [^\n]*hang.scenario:4\n"
        "hang.scenario: 0 of 0 expectations met, 0 contract breaches \\(the run ended here\\)")
# Only expectations count as expectations; an event that cannot run is one
# line of its own and makes the run fail (exit 1).
mivo_host_run(host_play_not_run CODE 1 ARGS play --trace=none $<TARGET_FILE:probe_good> ${host_fixtures}/not_run.scenario
  MATCH "not_run.scenario:2: 'pick' not run: no live panel \\(no 'start' yet\\)\n"
        "not_run.scenario:5: 'pick' not run: no selector 'Nowhere' on a loaded panel '1'\n"
        "not_run.scenario:6: 'route' not run: router 12 has sources 1 to 16\n"
        "not_run.scenario:7: expected destination 64 on source 3, got source 16\n"
        "not_run.scenario: 0 of 2 expectations met, 3 steps not run, 0 contract breaches")
# `use N` drives the scenario's Nth panel object; one that was not started is not run.
mivo_host_run(host_play_use CODE 1 ARGS play --trace=none $<TARGET_FILE:probe_good> ${host_fixtures}/use.scenario
  MATCH "use.scenario:13: 'use' not run: no panel object 3 \\(2 started so far\\)\n"
        "use.scenario: 4 of 4 expectations met, 1 step not run, 0 contract breaches")

# play's JUnit report after a pass, an unmet line and a crash.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/unmet_start.scenario "start\nsent XX 1\n")
add_test(NAME host_play_junit COMMAND ${junit_check} --workdir ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_play_junit
  --code 2 --tests 4 --passed ${host_fixtures}/play_quiet.scenario
  "--failed=${CMAKE_CURRENT_BINARY_DIR}/unmet_start.scenario=unmet_start.scenario:2: expected XX 1, got SD 'Ostrel HD-SDI Router'$"
  "--failed=${host_fixtures}/crash.scenario=^the module crashed \\([^)]+\\) during code 2 \\(button event\\) into panel #1 at .*crash.scenario:3$"
  --skipped ${host_fixtures}/hang.scenario --
  ${host_emulator} $<TARGET_FILE:mivo_host> play --trace=none --junit=junit.xml $<TARGET_FILE:probe_crash>
  ${host_fixtures}/play_quiet.scenario ${CMAKE_CURRENT_BINARY_DIR}/unmet_start.scenario ${host_fixtures}/crash.scenario
  ${host_fixtures}/hang.scenario)
set_tests_properties(host_play_junit PROPERTIES TIMEOUT 300)

# The module's debug output, traced in both formats and untraced.
mivo_host_run(host_debug_play CODE 0 ARGS play ${debug_probe} ${debug_scenario}
  MATCH "\\[     0 ms\\] #1  panel>debug +\"made a panel\"\n"
        "step        [^\n]*debug.scenario:5 pick 1 Sources 3\n[^\n]*\n[^\n]*\n\\[     0 ms\\] #1  panel>debug +\"button index=3\"\n"
        "#1  panel>debug +\"ending\"\n" ${debug_elsewhere}
        "debug.scenario: 2 of 2 expectations met, 0 contract breaches"
  REJECT "panel>debug +\"from another thread\"")
mivo_host_run(host_debug_play_jsonl CODE 0 ARGS play --trace=jsonl ${debug_probe} ${debug_scenario}
  MATCH "{\"t\":0,\"panel\":1,\"kind\":\"debug\",\"text\":\"made a panel\"}\n"
        "{\"t\":0,\"panel\":1,\"kind\":\"debug\",\"text\":\"button index=3\"}\n" ${debug_elsewhere}
  REJECT "\"text\":\"from another thread\"")
if(NOT WIN32)
  mivo_host_run(host_debug_play_untraced CODE 0 ARGS play --trace=none ${debug_probe} ${debug_scenario}
    MATCH "(^|\n)made a panel\n" "\nbutton index=3\n" "\nending\n" ${debug_elsewhere} REJECT "panel>debug")
endif()

# The shipped scenarios, against the Tavrin module.
if(TARGET Tavrin)
  set(scenarios ${PROJECT_SOURCE_DIR}/host/scenarios)
  foreach(name startup picks tally deselect shutdown demo)
    mivo_host_run(host_tavrin_${name} CODE 0 ARGS play --trace=none $<TARGET_FILE:Tavrin> ${scenarios}/${name}.scenario
      MATCH "contract breaches")
  endforeach()
  # Without its layout the demo's picks cannot run: one line, not an expectation.
  mivo_host_run(host_tavrin_demo_no_layout CODE 1 ARGS play --trace=none --layouts=${host_fixtures} $<TARGET_FILE:Tavrin>
    ${scenarios}/demo.scenario MATCH "demo.scenario:11: 'pick' not run: no selector 'Sources'"
    "demo.scenario: 9 of 16 expectations met, 1 step not run, 0 contract breaches")
  mivo_host_run(host_tavrin_startup_no_router CODE 0
    ARGS play --trace=none --router=${scenarios}/no_router.router $<TARGET_FILE:Tavrin>
         ${scenarios}/startup_no_router.scenario
    MATCH "0 contract breaches")
endif()

# make demo (cmake/demo.sh): the build is one line, then the demo's trace
# with each step beside the traffic it caused. Only in the native build the
# script itself uses.
if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/native")
  mivo_command_run(make_demo_quiet CODE 0 RUN sh ${PROJECT_SOURCE_DIR}/cmake/demo.sh
    MATCH "^building mivo_host and Tavrin natively \\(log: build/demo-build.log\\) \\.\\.\\. done\n==== scenario host/scenarios/demo.scenario\n"
          "step        host/scenarios/demo.scenario:11 pick 1 Sources 3\n[^\n]*state       1/Sources select=\"3\"\n"
          "demo.scenario: 16 of 16 expectations met, 0 contract breaches")
  set_tests_properties(make_demo_quiet PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
endif()
