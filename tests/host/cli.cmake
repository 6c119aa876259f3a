# mivo_host's command line: usage, and one-line errors for every bad input
# (options, operands, input files the host cannot read).

mivo_host_run(host_cli_help CODE 0 ARGS --help MATCH "Usage: mivo_host" "play +replay scenario files" "exit codes")
mivo_host_run(host_cli_version CODE 0 ARGS --version MATCH "^mivo_host ${PROJECT_VERSION}\n$")
mivo_host_run(host_cli_play_help CODE 0 ARGS play --help MATCH "Usage: mivo_host play" "--trace-file FILE" REJECT "--seeds")
mivo_host_run(host_cli_check_help CODE 0 ARGS check --help MATCH "Usage: mivo_host check" "--seeds N" REJECT "--trace-file")
# Usage errors, each one line and exit code 2: an option a sub-command does
# not take, an empty value, a bad number,
# an unknown command, a missing operand.
set(usage_errors
  "unknown_option|play --bogus m s|The following argument was not expected: --bogus .(wine )?[^ ]*mivo_host(\\.exe)? play --help"
  "play_no_seeds|play --seeds=3 m s|not expected: --seeds=3"
  "check_no_trace_file|check --trace-file=t m|not expected: --trace-file=t"
  "empty_router|play --router= m s|--router has an empty value"
  "timeout_zero|check --timeout=0 m|--timeout: takes a whole number from 1 to 1000000, not '0'"
  "seeds_not_number|check --seeds m|--seeds: takes a whole number from 0 to 1000000, not 'm'"
  "jobs_zero|check --jobs=0 m|--jobs: takes a whole number from 1 to 1000000, not '0'"
  "call_timeout_negative|check --call-timeout=-5 m|--call-timeout: takes a whole number from 1 to 1000000, not '-5'"
  "shrink_seconds_zero|check --shrink-seconds=0 m|--shrink-seconds: takes a whole number from 1 to 1000000, not '0'"
  "empty_junit|check --junit= m|--junit has an empty value"
  "play_no_jobs|play --jobs=2 m s|not expected: --jobs=2"
  "explore_zero|check --explore=0 m|--explore: takes a whole number from 1 to 1000000, not '0'"
  "explore_negative|check --explore=-5 m|--explore: takes a whole number from 1 to 1000000, not '-5'"
  "explore_not_number|check --explore=soon m|--explore: takes a whole number from 1 to 1000000, not 'soon'"
  "explore_case_alone|check --case=explore m|the case 'explore' runs only with --explore=SECONDS"
  "corpus_alone|check --corpus=c m|--corpus and --scenarios are the case explore's: give --explore=SECONDS"
  "scenarios_alone|check --scenarios=s m|--corpus and --scenarios are the case explore's: give --explore=SECONDS"
  "trace_unknown_format|play --trace=loud m s|--trace: loud not in"
  "unknown_command|bogus m|unknown command 'bogus'"
  "missing_scenario|play m|SCENARIO is required")
# --jobs by default: the CPUs the process may use, not the machine's.
find_program(TASKSET_PROGRAM taskset)
if(NOT WIN32 AND TASKSET_PROGRAM)
  mivo_command_run(host_cli_jobs_affinity CODE 0 RUN ${TASKSET_PROGRAM} -c 0 $<TARGET_FILE:mivo_host> check --help
    MATCH "--jobs N [^\n]*CPUs this process may use [^\n]*\\(default 1\\)")
endif()
# "--" ends the options: a scenario whose name starts with "-" is an operand;
# "--opt value" is "--opt=value".
configure_file(${host_fixtures}/probe.scenario ${CMAKE_CURRENT_BINARY_DIR}/-probe.scenario COPYONLY)
mivo_host_run(host_cli_end_of_options CODE 0 WORKDIR ${CMAKE_CURRENT_BINARY_DIR}
  ARGS play --trace none --timeout 5000 $<TARGET_FILE:probe_good> -- -probe.scenario
  MATCH "^-probe.scenario: 17 of 17 expectations met, 0 contract breaches\n$")
mivo_host_refused(host_cli_usage "mivo_host: " ${usage_errors})
mivo_host_run(host_cli_no_module CODE 2 ARGS play ${probe_dir}/nowhere${sfx} ${host_fixtures}/probe.scenario
  MATCH "nowhere${sfx}: cannot load the module")
mivo_host_run(host_cli_no_export CODE 2 ARGS play $<TARGET_FILE:mivo_string> ${host_fixtures}/probe.scenario
  MATCH "has no export load_mivo_client_script")
mivo_host_run(host_cli_bad_router CODE 2
  ARGS play --router=${host_fixtures}/bad.router $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  MATCH "bad.router:3: SOURCES must be a number, got 'sixteen'")
# A mistake on line 4 is told before line 1 runs: no panel is made.
mivo_host_run(host_cli_bad_scenario CODE 2 ARGS play $<TARGET_FILE:probe_good> ${host_fixtures}/bad.scenario
  MATCH "bad.scenario:4: argument 3 must be a number, got 'three'" REJECT "==== scenario" "load_mivo_client_script")
mivo_host_run(host_cli_bad_layout CODE 2
  ARGS play --trace=none --layouts=${host_fixtures}/bad_layout $<TARGET_FILE:probe_good> ${host_fixtures}/probe.scenario
  MATCH "Tavrin.mivo_ui:5: unknown word 'slider'")

# Input echoed in a message is cut to 80 characters, other bytes as \xNN:
# an escape sequence and a 100,000-character word give one short line.
string(ASCII 27 escape)
string(REPEAT "w" 100000 long_word)
string(REPEAT "w" 70 shown_word)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/long_word.scenario "start\nfly${escape}[2J${long_word}\n")
mivo_host_run(host_echo_cut CODE 2 ARGS play $<TARGET_FILE:probe_good> ${CMAKE_CURRENT_BINARY_DIR}/long_word.scenario
  MATCH "^[^\n]*long_word.scenario:2: unknown word 'fly\\\\x1B\\[2J${shown_word}\\.\\.\\.\\(100007 bytes\\)'\n$")

# So is the step of a CRASHED line: a layout whose one button has a 300-character id.
string(REPEAT "B" 300 long_id)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/long_id_layouts/Tavrin.mivo_ui "panel 1\nbutton ${long_id} take\n")
mivo_host_run(host_echo_cut_crash_step CODE 2
  ARGS check --case=random-1 --events=20 --reproducers=${CMAKE_CURRENT_BINARY_DIR}/long_id_failures
       --layouts=${CMAKE_CURRENT_BINARY_DIR}/long_id_layouts $<TARGET_FILE:probe_crash>
  MATCH "CRASHED +random-1: [^\n]* \\(step [0-9]+: press 1 B+\\.\\.\\.\\([0-9]+ bytes\\)\\)\n")
# A directory or a missing path as each kind of input: one line, exit 2, the
# same on both targets.
set(good_module $<TARGET_FILE:probe_good>)
set(probe_scenario ${host_fixtures}/probe.scenario)
mivo_host_run(host_input_scenario_dir CODE 2 ARGS play ${good_module} ${host_fixtures}
  MATCH "fixtures: is a directory, not a file" REJECT "expectations met")
mivo_host_run(host_input_scenario_missing CODE 2 ARGS play ${good_module} ${host_fixtures}/nowhere.scenario
  MATCH "nowhere.scenario: cannot open the file")
mivo_host_run(host_input_router_dir CODE 2 ARGS play --router=${host_fixtures} ${good_module} ${probe_scenario}
  MATCH "fixtures: is a directory, not a file")
mivo_host_run(host_input_router_dir_check CODE 2 ARGS check --router=${host_fixtures} ${good_module}
  MATCH "fixtures: is a directory, not a file" REJECT "cases:")
mivo_host_run(host_input_router_missing CODE 2 ARGS run --router=${host_fixtures}/nowhere.router ${good_module}
  MATCH "nowhere.router: cannot open the file")
mivo_host_run(host_input_layouts_missing CODE 2 ARGS play --layouts=${host_fixtures}/nowhere ${good_module} ${probe_scenario}
  MATCH "nowhere: no such directory")
mivo_host_run(host_input_layouts_file CODE 2 ARGS check --layouts=${probe_scenario} ${good_module}
  MATCH "probe.scenario: is not a directory")
mivo_host_run(host_input_module_dir CODE 2 ARGS play ${host_fixtures} ${probe_scenario}
  MATCH "fixtures: cannot load the module: is a directory")
mivo_host_run(host_input_trace_dir CODE 2 ARGS play --trace-file=${host_fixtures} ${good_module} ${probe_scenario}
  MATCH "fixtures: cannot write the trace file")

# The host itself running out of memory (an endless line, under a memory
# limit) is told from a fault of the module. Natively, without the sanitizers,
# which need the address space the limit takes away.
if(NOT WIN32 AND NOT MIVO_SANITIZE)
  mivo_command_run(host_out_of_memory CODE 2
    RUN /bin/sh -c "ulimit -v 400000 && exec \"$0\" \"$@\"" $<TARGET_FILE:mivo_host> play ${good_module} /dev/zero
    MATCH "mivo_host: the host ran out of memory during the check of the scenario files" REJECT "module crashed")
endif()
