# mivo_host check: the battery's cases, its reports, reproducers and JUnit.

# check refuses a missing module before any case, whichever cases are asked for.
mivo_host_refused(host_check_no_module "" "all_cases|check ${probe_dir}/nowhere${sfx}|nowhere${sfx}: cannot load the module: no such file"
  "chosen_cases|check --case=load --case=random-1 ${probe_dir}/nowhere${sfx}|nowhere${sfx}: cannot load the module: no such file"
  "explore|check --case=explore --explore=1 ${probe_dir}/nowhere${sfx}|nowhere${sfx}: cannot load the module: no such file")
# The battery reads layouts as play does: a broken one fails the cases.
mivo_host_run(host_check_bad_layout CODE 2 ARGS check --layouts=${host_fixtures}/bad_layout ${good_module}
  MATCH "Tavrin.mivo_ui:5: unknown word 'slider'" "FAILED +create-destroy: a bad input file")

# The battery: a clean module passes; every deliberate fault is reported, and
# the battery itself lives through a crash and a hang.
# Failed random cases leave reproducers: each test gives its own folder.
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/check_scratch)
mivo_host_run(host_check_good CODE 0 ARGS check $<TARGET_FILE:probe_good> MATCH "13 cases: 13 passed, 0 failed")
mivo_host_run(host_check_double_handback CODE 2 ARGS check --reproducers=${scratch}/double_handback $<TARGET_FILE:probe_double_handback>
  MATCH "FAILED +create-destroy" "handed back the reply \"12 0\" of SD twice" "ok +null-host" "13 cases: 2 passed, 11 failed")
mivo_host_run(host_check_send_after_as CODE 2 ARGS check --reproducers=${scratch}/send_after_as $<TARGET_FILE:probe_send_after_as>
  MATCH "sent a message after the close notice AS: RU 12" "ok +null-host")
mivo_host_run(host_check_crash CODE 2 ARGS check --reproducers=${scratch}/crash $<TARGET_FILE:probe_crash>
  MATCH "ok +create-destroy" "CRASHED +every-code: the module crashed \\([a-z]+ [0-9xA-F]+\\) during code 2 \\(button event\\) into panel #1\n +no reproducer: this case calls the module as no scenario does"
        "CRASHED +null-host: [^\n]*\n +no reproducer: a scenario cannot call the export with a null host\n"
        "CRASHED +random-1" "CRASHED +out-of-contract: a real host would not send this, but the panel should survive it: the module crashed [^\n]* during code 2 \\(button event\\)" "13 cases: [0-9]+ passed")
mivo_host_run(host_check_keep_reply CODE 2 ARGS check --reproducers=${scratch}/keep_reply $<TARGET_FILE:probe_keep_reply>
  MATCH "the reply \"12 0\" of SD was not handed back before the host's call returned")
mivo_host_run(host_check_malformed CODE 2 ARGS check --reproducers=${scratch}/malformed $<TARGET_FILE:probe_malformed>
  MATCH "malformed command text \"RC 12  [0-9]+ 64 ',' 0\": two spaces before field 2"
        "unknown command word ZZ in \"ZZ 1\"")
mivo_host_run(host_check_after_destructor CODE 2 ARGS check --reproducers=${scratch}/after_destructor
  $<TARGET_FILE:probe_after_destructor>
  MATCH "FAILED +one-after-another" "called the host after the panel's destructor returned")
mivo_host_run(host_check_hang CODE 2 ARGS check --seeds=0 --call-timeout=500 $<TARGET_FILE:probe_hang>
  MATCH "HUNG +every-code: the module hung \\(no return within 500 ms\\) during code 7 \\(value notice\\) into panel #1\n"
        "ok +create-destroy")

# Choosing cases: the list, --case (a random case by any seed), --only-failed;
# each kind of breach once with its count; the export that makes no panel.
mivo_host_run(host_check_list CODE 0 ARGS check --list
  MATCH "^load +the module loads and has its export\n" "\nrandom-4 +seeded random events" REJECT "random-5")
mivo_host_run(host_check_list_seeds CODE 0 ARGS check --list --seed=7 --seeds=2
  MATCH "\nrandom-7 +seeded random events a real host could send \\(seed 7\\)\nrandom-8 " "one-after-another +twenty panels"
  REJECT "random-1 ")
mivo_host_run(host_check_chosen CODE 2 ARGS check --only-failed --case=null-host --case=random-12 --case=every-code
  --reproducers=${scratch}/chosen $<TARGET_FILE:probe_late_breach>
  MATCH "^checking [^\n]*\n  FAILED   random-12: a contract breach, [0-9]+ times\n"
        "\n  FAILED   every-code: a contract breach\n           once: unknown command word ZZ in \"ZZ 2\"\n"
        "3 cases: 1 passed, 2 failed\n$"
  REJECT "ok " "[.][.][.]")
mivo_host_run(host_check_unknown_case CODE 2 ARGS check --case=random-0 $<TARGET_FILE:probe_good>
  MATCH "^mivo_host: no case 'random-0' \\((wine )?[^ ]*mivo_host(\\.exe)? check --list shows the cases\\)\n$")
# Started by its bare name from PATH, it names itself so (from the root otherwise, as above).
if(NOT WIN32)
  mivo_command_run(host_check_unknown_case_on_path CODE 2
    RUN /usr/bin/env PATH=$<TARGET_FILE_DIR:mivo_host>:/usr/bin:/bin mivo_host check --case=random-0 $<TARGET_FILE:probe_good>
    MATCH "^mivo_host: no case 'random-0' \\(mivo_host check --list shows the cases\\)\n$")
endif()
mivo_host_run(host_check_distinct CODE 2 ARGS check --case=many-panels $<TARGET_FILE:probe_malformed>
  MATCH "FAILED   many-panels: [0-9]+ kinds of contract breach, [0-9]+ in all"
        "\n +[0-9]+ times: unknown command word ZZ in \"ZZ 1\"\n"
  REJECT "ZZ 1.*ZZ 1")
mivo_host_run(host_check_no_panel CODE 2 ARGS check $<TARGET_FILE:probe_no_panel>
  MATCH "FAILED   create-destroy: the export made no panel" "13 cases: 12 passed, 1 failed")

# On a terminal (natively, through script's pseudo-terminal) a live line names
# the case running; piped output has none.
find_program(SCRIPT_PROGRAM script)
if(NOT WIN32 AND SCRIPT_PROGRAM)
  mivo_command_run(host_check_live_line CODE 0
    RUN ${SCRIPT_PROGRAM} -qec "$<TARGET_FILE:mivo_host> check --case=load --case=random-1 --events=5 ${good_module}" /dev/null
    MATCH "  [.][.][.]      load \\(1 of 2\\)" "  [.][.][.]      random-1 \\(2 of 2\\)" "ok       random-1" "2 cases: 2 passed")
endif()

# The JSON report read back field by field, the per-case traces, and the
# reproducers: shrunk to the steps that matter, replayed by play with exit 2.
set(late $<TARGET_FILE:probe_late_breach>)
mivo_check_run(host_check_report CODE 2 ARGS check --seeds=1 --events=60 --report=report.json --trace-dir=traces ${late}
  MATCH "reproducer: mivo_host-failures/random-1.scenario \\(2 of [0-9]+ steps\\)"
  REPORT ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_report/report.json
  FIELDS "tool=mivo_host" "version=${PROJECT_VERSION}" "module=${late}" "passed=5" "failed=5" "not_run=0"
         "cases/0/name=load" "cases/0/description=the module loads and has its export" "cases/0/status=ok"
         "cases/0/seconds=:NUMBER" "cases/0/breaches=:ARRAY" "cases/0/seed=:absent"
         "cases/3/name=every-code" "cases/3/status=failed" "cases/3/detail=a contract breach"
         "cases/3/breaches/0/message=unknown command word ZZ in \"ZZ 2\"" "cases/3/breaches/0/count=1"
         "cases/3/breaches/0/kind=unknown command word ZZ in \"\"" "cases/3/breaches/0/texts=1"
         "cases/5/name=random-1" "cases/5/seed=1" "cases/5/status=failed" "cases/5/breaches/0/count=:NUMBER"
         "cases/5/trace=traces/random-1.trace" "cases/5/reproducer/path=mivo_host-failures/random-1.scenario"
         "cases/5/reproducer/steps=2" "cases/5/reproducer/of=:NUMBER" "cases/5/reproducer/reproduces=ON"
         "cases/9/name=out-of-contract" "cases/9/status=failed" "cases/9/reproducer/reproduces=ON"
  FILES "mivo_host-failures/random-1.scenario=\nstart\npick 1 Sources [0-9]+\nvalue -?[0-9]+\n$"
        "traces/random-1.trace=BREACH +unknown command word ZZ" "traces/load.trace=^$"
  REPLAY play --trace=none ${late} mivo_host-failures/random-1.scenario
  REPLAY_CODE 2 REPLAY_MATCH "contract breach: panel #1: unknown command word ZZ in \"ZZ 2\"")
mivo_check_run(host_check_crash_reproducer CODE 2
  ARGS check --case=random-2 --events=50 --trace-dir=traces $<TARGET_FILE:probe_crash>
  MATCH "CRASHED +random-2: the module crashed [^\n]* \\(step [0-9]+: pick 1 Sources [0-9]+\\)"
        "reproducer: mivo_host-failures/random-2.scenario \\(1 of [0-9]+ steps\\)"
  FILES "traces/random-2.trace=#1  step +step 1: [^\n]*\n(.*\n)?[^\n]*#1  step +step [0-9]+: pick 1 Sources [0-9]+\n[^\n]*\n[^\n]*button event"
        "mivo_host-failures/random-2.scenario=Replay: (wine )?[^ \n]*mivo_host(\\.exe)? play [^\n]*\nstart\npick 1 Sources [0-9]+\n$"
  REPLAY play --trace=none $<TARGET_FILE:probe_crash> mivo_host-failures/random-2.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module crashed [^\n]* during code 2 \\(button event\\) into panel #1")
# The Replay line runs as printed: pasted into a shell in another folder,
# with nothing of ours on PATH, it crashes again (natively; under wine the
# line starts `wine mivo_host.exe`, as the program is started there).
if(NOT WIN32)
  add_test(NAME host_check_replay_pasted COMMAND ${CMAKE_COMMAND}
    "-DRUN=$<TARGET_FILE:mivo_host>@@check@@--case=random-2@@--events=50@@$<TARGET_FILE:probe_crash>"
    "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_replay_pasted" "-DSCENARIO=mivo_host-failures/random-2.scenario"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/paste_replay.cmake)
endif()
# many-panels tells its steps too, with a `use` where the panel object
# changes: its reproducer replays on the panel object that crashed.
mivo_check_run(host_check_many_panels_reproducer CODE 2 ARGS check --case=many-panels $<TARGET_FILE:probe_crash>
  MATCH "CRASHED +many-panels: the module crashed [^\n]* during code 2 \\(button event\\) into panel #[0-9]+ \\(step [0-9]+: (press|pick) "
        "reproducer: mivo_host-failures/many-panels.scenario \\(1 of [0-9]+ steps\\)"
  FILES "mivo_host-failures/many-panels.scenario=Replay: (wine )?[^ \n]*mivo_host(\\.exe)? play [^\n]*\nstart\n(press|pick) [^\n]*\n$"
  REPLAY play --trace=none $<TARGET_FILE:probe_crash> mivo_host-failures/many-panels.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module crashed [^\n]* during code 2 \\(button event\\) into panel #1")
# A hang in one call, at the default settings: found at the per-call limit
# (not the case's minute), its reproducer shrunk within the case's time and
# replayed by play with the limit its Replay line names. The per-case limit
# is hostile_value_hang_check's.
mivo_check_run(host_check_hang_reproducer CODE 2
  ARGS check --case=random-1 --events=40 --reproducers=found --report=report.json $<TARGET_FILE:probe_hang>
  MATCH "HUNG +random-1: the module hung \\(no return within 2000 ms\\) during code 7 \\(value notice\\) into panel #1 \\(step [0-9]+: value"
        "reproducer: found/random-1.scenario \\(1 of [0-9]+ steps\\)\n"
  REPORT ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_hang_reproducer/report.json
  FIELDS "cases/0/status=hung" "cases/0/seconds=:below 40" "cases/0/reproducer/shrunk=ON"
  FILES "found/random-1.scenario=# Steps: 1 of [0-9]+. Replay: (wine )?[^ \n]*mivo_host(\\.exe)? play --timeout=2000 [^\n]*\nstart\nvalue -?[0-9]+\n$"
  REPLAY play --trace=none --timeout=2000 $<TARGET_FILE:probe_hang> found/random-1.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module hung \\(no return within 2000 ms\\) during code 7 \\(value notice\\) into panel #1 at found/random-1.scenario:5")
# Shrinking within a budget of its own: one replay only checks that the
# sequence fails the same way, and the file says it was not shrunk.
mivo_check_run(host_check_shrink_budget CODE 2 ARGS check --case=random-1 --events=60 --shrink-replays=1 ${late}
  MATCH "reproducer: mivo_host-failures/random-1.scenario \\([0-9]+ of [0-9]+ steps; not shrunk to the end: its budget \\(1 replay, 60 s\\) ran out after 1 replay\\)"
  FILES "mivo_host-failures/random-1.scenario=\n# The steps are not shrunk to the end: its budget \\(1 replay, 60 s\\) ran out after 1 replay.\n# Steps: ")

# --jobs: cases run at once print, report and leave files as one at a time does.
add_test(NAME host_check_jobs_same COMMAND ${MIVO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/same_output.py
  --workdir ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_jobs_same --jobs 4 --
  ${host_emulator} $<TARGET_FILE:mivo_host> check --seeds=6 --events=60 --report=report.json $<TARGET_FILE:probe_crash>)
# The JUnit reports, parsed: check's with a module's hostile texts in its
# breaches and output (the failure's text, as the console shows it), its reproducer; play's after unmet lines and a crash.
add_test(NAME host_check_junit COMMAND ${junit_check} --workdir ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_junit
  --code 2 --tests 6 --passed load --passed create-destroy
  "--failed=command-requests=^unknown command word ZZ in \"ZZ '<a & b>]]> 1'\"$"
  "--failed=random-1=^unknown command word" --property random-1=reproducer
  "--text=every-code=noise \\x01\\x1B[2J <&]]> {U+00FF}{U+00FE} \\uFFFF end" --
  ${host_emulator} $<TARGET_FILE:mivo_host> check --case=load --case=create-destroy --case=command-requests
  --case=every-code --case=random-1 --case=random-2 --events=50 --junit=junit.xml $<TARGET_FILE:hostile_markup_breaches>)
# A module without the export fails `load`; nothing after it runs, and the
# JUnit report has the rest (every case of the battery) skipped.
add_test(NAME host_check_junit_not_loaded COMMAND ${junit_check}
  --workdir ${CMAKE_CURRENT_BINARY_DIR}/check_out/host_check_junit_not_loaded --code 2 --tests 13
  "--failed=load=^the case could not start$" "--text=load=the module has no export load_mivo_client_script"
  --skipped null-host --skipped one-after-another --
  ${host_emulator} $<TARGET_FILE:mivo_host> check --junit=junit.xml $<TARGET_FILE:mivo_string>)
# A JUnit report that cannot be written: one line, exit 2.
foreach(command IN ITEMS play check)
  set(operands ${good_module})
  if(command STREQUAL "play")
    list(APPEND operands ${probe_scenario})
  endif()
  mivo_host_run(host_${command}_junit_unwritable CODE 2 ARGS ${command} --junit=${host_fixtures} ${operands}
    MATCH "fixtures: cannot write the JUnit report\n" REJECT "expectations met")
endforeach()
set_tests_properties(host_check_jobs_same host_check_junit host_check_junit_not_loaded PROPERTIES TIMEOUT 300)

# The module's debug output in a case's trace.
set(debug_traces ${CMAKE_CURRENT_BINARY_DIR}/debug_traces)
mivo_host_run(host_debug_check CODE 0 ARGS check --trace-dir=${debug_traces} ${debug_probe}
  MATCH "13 cases: 13 passed, 0 failed" WRITTEN ${debug_traces}/create-destroy.trace
  WRITTEN_MATCH "host>panel  load_mivo_client_script[^\n]*\n[^\n]*#1  panel>debug +\"made a panel\"\n"
                "#1  panel>debug +\"ending\"\n")

# The battery against the Tavrin module.
if(TARGET Tavrin)
  # Strict: the host refuses none of its commands either.
  mivo_host_run(host_tavrin_check CODE 0 ARGS check --strict $<TARGET_FILE:Tavrin> MATCH "13 cases: 13 passed, 0 failed")
  # Without its layout Tavrin's check fails the case that makes it, naming the file.
  mivo_host_run(host_tavrin_check_no_layout CODE 2 ARGS check --case=create-destroy --layouts=${host_fixtures}
    $<TARGET_FILE:Tavrin> MATCH "FAILED   create-destroy: layout not loaded: no file [^\n]*fixtures/Tavrin.mivo_ui\n")
endif()

# A long case's steps, told through the told log's spills (one job: a copy
# of the process) and on the channel, which check keeps in a file (two jobs,
# and Windows): every step is counted, and the reproducer is written from
# what was told. Natively 200,000 events (about 8 MB of steps, the told
# log's memory holds 1 MiB); under wine, where each step is a pipe write, 5,000.
set(long_case_events 200000)
set(long_case_steps "1[0-9][0-9][0-9][0-9][0-9]")
set(long_case_jobs 1 2)
if(WIN32)
  set(long_case_events 5000)
  set(long_case_steps "[0-9]+")
  set(long_case_jobs 2)
endif()
foreach(jobs IN LISTS long_case_jobs)
  mivo_check_run(host_check_long_case_jobs${jobs} CODE 2
    ARGS check --jobs=${jobs} --case=random-1 --case=random-2 --events=${long_case_events} ${late}
    MATCH "reproducer: mivo_host-failures/random-1.scenario \\(2 of ${long_case_steps} steps\\)"
          "reproducer: mivo_host-failures/random-2.scenario \\([0-9]+ of ${long_case_steps} steps\\)"
    FILES "mivo_host-failures/random-1.scenario=Steps: 2 of ${long_case_steps}[.][^\n]*\nstart\npick 1 Sources [0-9]+\nvalue -?[0-9]+\n$")
endforeach()
