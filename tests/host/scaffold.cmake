# mivo_host new: a name that cannot name a panel is a usage error; a folder
# that cannot take the project is one line "path: message"; both exit 2. A
# good run writes the template with its name replaced (the SDK's tests build
# and test such a project from the unpacked archive).
set(new_refused
  "dash|new demo-panel|mivo_host: NAME: 'demo-panel' is not a C[+][+] identifier"
  "leading_digit|new 9lives|mivo_host: NAME: '9lives' is not a C[+][+] identifier"
  "keyword|new class|mivo_host: NAME: 'class' is a C[+][+] keyword"
  "cmake_target_name|new test|mivo_host: NAME: 'test' is a target name CMake keeps"
  "folder_not_empty|new demo_panel ${host_fixtures}|fixtures: is a directory that is not empty"
  "folder_is_file|new demo_panel ${probe_scenario}|probe.scenario: is a file, not a directory")
mivo_host_refused(host_new_refused "" ${new_refused})
set(new_project ${CMAKE_CURRENT_BINARY_DIR}/new_scratch/demo_panel)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/new_scratch)
mivo_host_run(host_new_project CODE 0 WORKDIR ${CMAKE_CURRENT_BINARY_DIR}/new_scratch FRESH ${new_project}
  ARGS new demo_panel MATCH "^wrote demo_panel: the panel project demo_panel; configure it with -DCMAKE_PREFIX_PATH="
  WRITTEN ${new_project}/scenarios/startup.scenario WRITTEN_MATCH "\nsent PS '1' 'demo_panel.mivo_ui'\n")
