# The real group: a panel with two timers (real_panel.cpp) in a world of its
# own. The default cases send only what a real host could: every tick the
# battery's traces hold comes from the host's clock, to a running timer, no
# earlier than its interval. What a real host would not send (a tick before
# its time) is the case out-of-contract's alone, and its failure says so.
set(real_src ${CMAKE_CURRENT_SOURCE_DIR}/real_panel.cpp)
set(real_fixtures ${PROJECT_SOURCE_DIR}/tests/host/fixtures/real)
set(real_options --router=${real_fixtures}/clips.router --layouts=${real_fixtures})
set(real_faults none early)
set(fault_number 0)
foreach(fault IN LISTS real_faults)
  mivo_hostile_module(real_${fault} ${real_src} ${fault_number})
  math(EXPR fault_number "${fault_number} + 1")
endforeach()
