# The channels group: a module that takes the standard descriptors from the
# host (closes standard output, puts /dev/full on standard output and error,
# closes every descriptor) and one that sends a 16 MB text in every button
# event. check reports each case honestly (never an end the host did not
# make), play and run still end with their verdict, and a case's memory
# does not grow with what the module sends.
set(channels_faults close_output full_outputs close_all big_texts)
set(channels_native_only)
if(WIN32)
  set(channels_native_only close_all)
endif()
mivo_hostile_modules(channels ${CMAKE_CURRENT_SOURCE_DIR}/channels_panel.cpp
  FAULTS ${channels_faults} SKIP ${channels_native_only})

set(channels_presses ${CMAKE_CURRENT_BINARY_DIR}/channels_presses.scenario)
file(WRITE ${channels_presses} "start\npress 1 Sources index=1\npress 1 Sources index=2\ncontrol 1 Sources select -1\nunload\n")
set(channels_input ${CMAKE_CURRENT_BINARY_DIR}/channels_input.txt)
file(WRITE ${channels_input} "press 1 Sources index=1\npress 1 Sources index=2\nquit\n")
# The cases that drive button events.
set(channels_check check --seeds=1 --events=20 --timeout=3000 --case=every-code --case=random-1 --case=many-panels)
# Natively a copy of the process runs a case when one runs at a time, a
# program started anew when more do; on Windows always the latter.
set(channels_jobs 1 2)
if(WIN32)
  set(channels_jobs 2)
endif()
set(false_end "before the case's end")

# Standard output closed, or both streams on a full device: the cases pass,
# in a copy of the process (one job) and in programs started anew (two).
foreach(fault IN ITEMS close_output full_outputs)
  foreach(jobs IN LISTS channels_jobs)
    mivo_host_run(hostile_channels_${fault}_check_jobs${jobs} CODE 0
      ARGS ${channels_check} --jobs=${jobs} --reproducers=${CMAKE_CURRENT_BINARY_DIR}/channels-failures
      $<TARGET_FILE:hostile_channels_${fault}>
      MATCH "3 cases: 3 passed, 0 failed" REJECT "${false_end}")
  endforeach()
endforeach()
if(NOT WIN32)
  # Every descriptor closed: a copy of the process tells through memory
  # shared with the parent and passes; a program started anew has lost its
  # channel with the rest, and the case says so.
  mivo_host_run(hostile_channels_close_all_check_jobs1 CODE 0
    ARGS ${channels_check} --jobs=1 --reproducers=${CMAKE_CURRENT_BINARY_DIR}/channels-failures
    $<TARGET_FILE:hostile_channels_close_all>
    MATCH "3 cases: 3 passed, 0 failed" REJECT "${false_end}")
  mivo_host_run(hostile_channels_close_all_check_jobs2 CODE 2
    ARGS ${channels_check} --jobs=2 --reproducers=${CMAKE_CURRENT_BINARY_DIR}/channels-failures
    $<TARGET_FILE:hostile_channels_close_all>
    MATCH "FAILED +every-code: the module closed the host's channel to the check \\(the case's end could not be told\\)"
    REJECT "${false_end}")
endif()
# play and run end with their verdict (their own output may be gone with the descriptors).
foreach(fault IN LISTS channels_faults)
  if(TARGET hostile_channels_${fault} AND NOT fault STREQUAL "big_texts")
    mivo_host_run(hostile_channels_${fault}_play CODE 0 ARGS play --trace=none $<TARGET_FILE:hostile_channels_${fault}>
      ${channels_presses})
    mivo_host_run(hostile_channels_${fault}_run CODE 0 INPUT ${channels_input}
      ARGS run $<TARGET_FILE:hostile_channels_${fault}>)
  endif()
endforeach()

# A 16 MB label text in every button event: a case keeps none of the texts
# the panel sent (no case reads them back), so its child's peak stays near a
# few texts' worth (about 100 MiB) at any count of events; keeping them grew
# it by about 6 MiB an event (430 MiB at 60 events). Natively and without a
# sanitizer (whose allocator keeps freed memory a while).
if(NOT WIN32 AND NOT MIVO_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_test(NAME hostile_channels_big_texts_memory COMMAND ${MIVO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/peak_memory.py 250
    "1 case: 1 passed, 0 failed" $<TARGET_FILE:mivo_host> check --jobs=1 --case=random-1 --events=60 --timeout=60000
    --reproducers=${CMAKE_CURRENT_BINARY_DIR}/channels-failures $<TARGET_FILE:hostile_channels_big_texts>)
  set_tests_properties(hostile_channels_big_texts_memory PROPERTIES TIMEOUT 120)
endif()
