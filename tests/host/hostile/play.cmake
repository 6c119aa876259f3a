# The play group: what play and check make of a module that crashes or hangs
# in a scenario (the report's record of the run), one that sends a text more
# than the scenario expects, and a crash in a report the host delivers from
# its loop, whose reproducer shrinks.
set(play_src ${CMAKE_CURRENT_SOURCE_DIR}/play_panel.cpp)
mivo_hostile_module(status_crash ${play_src} 1)
mivo_hostile_module(value_hang ${play_src} 2)
mivo_hostile_module(extra_text ${play_src} 3)
