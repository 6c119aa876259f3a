# The signals group: the ends of the process by a signal that are the
# module's wherever they come from. A stack overflow in an event (the fault
# handler runs on the thread's alternate stack, on serve's session thread
# too), a crash, an exit or a SIGTERM in a thread the module started, 300 ms
# after its call returned ("a thread of the module ..."), a signal it raises or
# has the system send (SIGALRM, alarm(1), the other default-ending ones), a
# reset of SIGSEGV to its default before a crash (the fault handlers are
# locked: natively and not under a sanitizer, whose runtime keeps the
# handlers itself), and a SIGTERM sent to its own process. Each is told with
# its words and exit code 2 by check, play and run (serve: serve_signals_test.py).
# play and check end before a thread's 300 ms: the module's destructor waits
# for the fault then (told during the destructor); run waits for it in the
# host's loop. Natively; on Windows the stack overflow and the thread's crash and exit.

# The faults in the order of their HOSTILE_FAULT numbers in signals_panel.cpp.
# raise is built once per signal below, with its number.
set(signals_faults stack_overflow thread_crash raise alarm default_segv kill_term thread_term thread_exit)
set(signals_not_here raise)
if(WIN32)
  set(signals_not_here raise alarm default_segv kill_term thread_term)
endif()
mivo_hostile_modules(signals ${CMAKE_CURRENT_SOURCE_DIR}/signals_panel.cpp FAULTS ${signals_faults}
  SKIP ${signals_not_here})
list(FIND signals_faults raise signals_raise_number)
math(EXPR signals_raise_number "${signals_raise_number} + 1")
find_package(Threads REQUIRED)
foreach(fault thread_crash thread_term thread_exit)
  if(TARGET hostile_signals_${fault})
    target_link_libraries(hostile_signals_${fault} PRIVATE Threads::Threads)
  endif()
endforeach()

set(signals_dir ${CMAKE_CURRENT_BINARY_DIR}/signals)
file(MAKE_DIRECTORY ${signals_dir})
set(signals_press ${signals_dir}/press.scenario)
file(WRITE ${signals_press} "start\npress 1 Sources index=1\npress 1 Sources index=2\n")
set(signals_console ${signals_dir}/console.txt)
file(WRITE ${signals_console} "press 1 Sources index=1\nwait 1500\nquit\n")
set(signals_check --seeds=1 --events=20 --timeout=5000 --case=every-code)
set(in_press "during code 2 \\(button event\\) into panel #1")
set(at_press "${in_press} at [^\n]*press.scenario:2\n")
set(after_call "[0-9]+ ms after its last call into panel #1 during the host's loop")

# signals_case(<fault> <words in a call> [RUN <words of run>] [PLAY <words of play>]):
# check, play and run of hostile_signals_<fault>, each exit code 2 with its words.
function(signals_case fault words)
  cmake_parse_arguments(PARSE_ARGV 2 S "" "RUN;PLAY" "")
  if(NOT S_RUN)
    set(S_RUN "${words} ${in_press}")
  endif()
  if(NOT S_PLAY)
    set(S_PLAY "${words} ${at_press}")
  endif()
  mivo_hostile_case(signals_${fault} MODULE hostile_signals_${fault} CHECK_ARGS ${signals_check}
    CHECK "CRASHED +every-code: ${words}" PLAY_SCENARIO ${signals_press} PLAY "^mivo_host: ${S_PLAY}")
  mivo_host_run(hostile_signals_${fault}_run CODE 2 INPUT ${signals_console} ARGS run $<TARGET_FILE:hostile_signals_${fault}>
    MATCH "mivo_host: ${S_RUN}")
endfunction()

if(WIN32)
  set(overflow_words "the module crashed \\(exception 0xC00000FD\\)")
  set(thread_words "a thread of the module crashed \\(exception 0xC0000005\\)")
else()
  set(overflow_words "the module crashed \\(signal 11\\)")
  set(thread_words "a thread of the module crashed \\(signal 11\\)")
endif()
signals_case(stack_overflow "${overflow_words}")
signals_case(thread_crash "${thread_words}" RUN "${thread_words} ${after_call}"
  PLAY "${thread_words} during the destructor of panel #1 at [^\n]*press.scenario: at the end\n")
# An exit in a thread of the module (on Windows its code is not known).
set(thread_exit_words "a thread of the module ended the process with exit( code 3)?")
signals_case(thread_exit "${thread_exit_words}" RUN "${thread_exit_words} ${after_call}"
  PLAY "${thread_exit_words} during the destructor of panel #1 at [^\n]*press.scenario: at the end\n")
if(NOT WIN32)
  signals_case(alarm "the module ended the process with signal 14 \\(SIGALRM\\)"
    RUN "the module ended the process with signal 14 \\(SIGALRM\\) ${after_call}"
    PLAY "the module ended the process with signal 14 \\(SIGALRM\\) during the destructor of panel #1 at [^\n]*press.scenario: at the end\n")
  signals_case(kill_term "the module ended the process with signal 15 \\(SIGTERM\\)")
  signals_case(thread_term "a thread of the module ended the process with signal 15 \\(SIGTERM\\)"
    RUN "a thread of the module ended the process with signal 15 \\(SIGTERM\\) ${after_call}"
    PLAY "a thread of the module ended the process with signal 15 \\(SIGTERM\\) during the destructor of panel #1 at [^\n]*press.scenario: at the end\n")
  if(NOT MIVO_SANITIZE)
    signals_case(default_segv "the module crashed \\(signal 11\\)")
  endif()

  # The signals raised in an event, each a module of its own (HOSTILE_SIGNAL),
  # each under play (SIGALRM under check and run too).
  foreach(raised SIGALRM:14 SIGVTALRM:26 SIGPROF:27 SIGXCPU:24 SIGXFSZ:25 SIGIO:29 SIGQUIT:3 SIGINT:2 SIGHUP:1 SIGPIPE:13
                 SIGUSR1:10 SIGPWR:30 SIGSTKFLT:16)
    string(REPLACE ":" ";" pair ${raised})
    list(GET pair 0 name)
    list(GET pair 1 number)
    string(TOLOWER ${name} lower)
    mivo_hostile_module(signals_raise_${lower} ${CMAKE_CURRENT_SOURCE_DIR}/signals_panel.cpp ${signals_raise_number})
    target_compile_definitions(hostile_signals_raise_${lower} PRIVATE HOSTILE_SIGNAL=${name})
    set(words "the module ended the process with signal ${number} \\(${name}\\)")
    if(name STREQUAL "SIGALRM")
      signals_case(raise_${lower} "${words}")
    else()
      mivo_host_run(hostile_signals_raise_${lower}_play CODE 2 ARGS play --trace=none
        $<TARGET_FILE:hostile_signals_raise_${lower}> ${signals_press} MATCH "^mivo_host: ${words} ${at_press}")
    endif()
  endforeach()
  # A realtime signal is named from SIGRTMIN.
  mivo_hostile_module(signals_raise_realtime ${CMAKE_CURRENT_SOURCE_DIR}/signals_panel.cpp ${signals_raise_number})
  target_compile_definitions(hostile_signals_raise_realtime PRIVATE "HOSTILE_SIGNAL=SIGRTMIN+2")
  mivo_host_run(hostile_signals_raise_realtime_play CODE 2 ARGS play --trace=none
    $<TARGET_FILE:hostile_signals_raise_realtime> ${signals_press}
    MATCH "^mivo_host: the module ended the process with signal [0-9]+ \\(SIGRTMIN\\+2\\) ${at_press}")
endif()

# serve on these modules (and on the one raising SIGTERM of the ends group):
# tests/host/serve/serve_signals_test.py.
set(signals_serve_modules stack_overflow=$<TARGET_FILE:hostile_signals_stack_overflow>
  thread_crash=$<TARGET_FILE:hostile_signals_thread_crash> thread_exit=$<TARGET_FILE:hostile_signals_thread_exit>)
if(NOT WIN32)
  list(APPEND signals_serve_modules raise_sigalrm=$<TARGET_FILE:hostile_signals_raise_sigalrm>
    alarm=$<TARGET_FILE:hostile_signals_alarm> raise_sigterm=$<TARGET_FILE:hostile_ends_sigterm>
    kill_term=$<TARGET_FILE:hostile_signals_kill_term> thread_term=$<TARGET_FILE:hostile_signals_thread_term>)
  if(NOT MIVO_SANITIZE)
    list(APPEND signals_serve_modules default_segv=$<TARGET_FILE:hostile_signals_default_segv>)
  endif()
endif()
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " signals_emulator)
add_test(NAME host_serve_signals_test COMMAND ${MIVO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/../serve/serve_signals_test.py
  $<TARGET_FILE:mivo_host> ${signals_dir} $<TARGET_FILE:Tavrin> ${signals_serve_modules})
set_tests_properties(host_serve_signals_test PROPERTIES TIMEOUT 300 ENVIRONMENT "MIVO_HOST_EMULATOR=${signals_emulator}")

# The crash guard's blame by thread, in death tests of its own (natively).
if(NOT WIN32)
  mivo_add_test(host_crash_guard_threads_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crash_guard_threads_test.cpp
    LIBS mivo_host_process)
endif()
