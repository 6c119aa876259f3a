# The exploration's corpus folder, the user's scenarios and its workers.
# Each test runs a few seconds at most on both targets, but for the
# scenario's, which is timed as the other studio tests are.

# A second exploration with the same --corpus starts from the runs the first
# kept there; on the template's panel, which has no fault for the runs to end on.
set(template ${PROJECT_SOURCE_DIR}/examples/panel_template)
mivo_add_panel(explore_template SOURCES ${template}/my_panel.cpp LAYOUT ${template}/my_panel.mivo_ui)
set(again check --case=explore --jobs=1 --explore=2 --corpus=corpus --router=${template}/scenarios/studio.router
          $<TARGET_FILE:explore_template>)
mivo_check_run(host_explore_corpus_again CODE 0 ARGS ${again}
  MATCH "behaviours? \\([^)]*\\); [1-9][0-9,]* new ones? kept in corpus; "
  REPLAY ${again}
  REPLAY_CODE 0 REPLAY_MATCH "; [1-9][0-9,]* runs? of files read \\(kept runs and scenarios\\), [0-9,]+ new ones? kept in corpus; ")

# A failure kept in the corpus is run first by the next exploration, and
# its reproducer is shrunk again.
set(crash_first check --case=explore --jobs=1 --explore=60 --corpus=corpus $<TARGET_FILE:probe_crash>)
mivo_check_run(host_explore_corpus_crash_first CODE 2 ARGS ${crash_first}
  MATCH "CRASHED +explore: [^\n]*during code 2 \\(button event\\)"
  REPLAY ${crash_first}
  REPLAY_CODE 2 REPLAY_MATCH "CRASHED +explore: [^\n]*; found in run 1 after [0-9.]+ s\n"
                             "reproducer: mivo_host-failures/explore-1.scenario \\(1 of [0-9]+ steps?\\)")

# Two workers at once: the failure one of them found (on a press or a pick,
# whichever worker was first) is shrunk here, and its reproducer replays.
mivo_check_run(host_explore_workers CODE 2 ARGS check --case=explore --jobs=2 --explore=60 $<TARGET_FILE:probe_crash>
  MATCH "CRASHED +explore: the module crashed [^\n]* during code 2 \\(button event\\) into panel #1 \\(step [0-9]+: (press|pick) [^\n]*; found in run [0-9,]+ after"
        "reproducer: mivo_host-failures/explore-1.scenario \\(1 of [0-9]+ steps?\\)" "; 2 workers at once; "
  REPLAY play --trace=none $<TARGET_FILE:probe_crash> mivo_host-failures/explore-1.scenario
  REPLAY_CODE 2 REPLAY_MATCH "the module crashed [^\n]* during code 2 \\(button event\\) into panel #1 at ")

# The studio's fault lies one request behind the user's scenario of a take
# (scenarios/take.scenario, whose status request gives the name): seed 1,
# which by behaviour alone needs 5,581 runs from nothing, finds it from the
# scenario in its first run; seeds 1 to 8 in 1 to 60. On every target: the
# runs it takes are few, under wine too.
mivo_check_run(host_explore_scenarios CODE 2
  ARGS check --case=explore --jobs=1 --explore=60 --seed=1 --scenarios=${studio_dir}/scenarios ${studio_router}
       $<TARGET_FILE:studio_plain>
  MATCH "CRASHED +explore: [^\n]*\\(step [0-9]+: request status[^\n]*; found in run ([1-9]|[1-9][0-9]|[1-4][0-9][0-9]) after"
        "; 1 run of files read \\(kept runs and scenarios\\); [0-9]+ request names? tried, with 1 word given"
  FILES "mivo_host-failures/explore-1.scenario=\nstart\n(request status\n)?pick 1 Sources 6\npick 1 Destinations 4\npress 1 Take take\n")

# A scenario that does not read, or a corpus folder that cannot be made,
# fails check before any case, with its reason.
mivo_host_run(host_explore_scenarios_bad CODE 2
  ARGS check --case=explore --explore=1 --scenarios=${studio_dir}/bad_scenarios $<TARGET_FILE:studio_plain>
  MATCH "^[^\n]*bad_scenarios/bad.scenario:3: unknown word 'bogus'\n$")
mivo_host_run(host_explore_corpus_not_folder CODE 2
  ARGS check --case=explore --explore=1 --corpus=${studio_dir}/studio_b.router $<TARGET_FILE:studio_plain>
  MATCH "^[^\n]*studio_b.router: cannot make the corpus folder\n$")
