# The runner group: what check's runner makes of hostile texts, in its
# console lines, its JSON report and its JUnit XML.
mivo_hostile_module(markup_breaches ${CMAKE_CURRENT_SOURCE_DIR}/runner_panel.cpp 1)
