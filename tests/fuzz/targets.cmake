# The fuzz targets and the checks they share. Included by tests/fuzz, which
# builds them as libFuzzer programs, and by tests/hardening, which builds the
# same targets as tests that replay the seed corpora. The includer defines
# mivo_fuzz_target(<name> <sources...>); each target's seeds are in
# corpus/<name>.
if(NOT TARGET mivo_fuzz_support)
  # The host's reader of command texts comes from the host, its records from
  # mivo_host_records; the test host and the test allocators' header from
  # the test support, whose library (with its test framework) the fuzz build
  # leaves out.
  include(${PROJECT_SOURCE_DIR}/tests/support/test_host.cmake)
  add_library(mivo_fuzz_support STATIC ${CMAKE_CURRENT_LIST_DIR}/invariants.cpp)
  target_include_directories(mivo_fuzz_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests/support
                             ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(mivo_fuzz_support PUBLIC mivo_script_helper mivo_host_formats mivo_host_records mivo_test_host)
  mivo_project_target(mivo_fuzz_support)
endif()

set(mivo_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
# Every target counts and fails allocations through the test allocators,
# compiled into it in place of the shipped pair.
set(mivo_fuzz_allocators ${PROJECT_SOURCE_DIR}/tests/support/test_allocators.cpp)
mivo_fuzz_target(command_parts_fuzz ${mivo_fuzz_dir}/command_parts_fuzz.cpp ${mivo_fuzz_allocators})
mivo_fuzz_target(token_decoder_fuzz ${mivo_fuzz_dir}/token_decoder_fuzz.cpp ${mivo_fuzz_allocators})
mivo_fuzz_target(strings_fuzz ${mivo_fuzz_dir}/strings_fuzz.cpp ${mivo_fuzz_allocators})
# The panel is linked in, with the test allocators in place of its own.
mivo_fuzz_target(panel_fuzz ${mivo_fuzz_dir}/panel_fuzz.cpp ${mivo_fuzz_allocators}
  $<TARGET_OBJECTS:tavrin_objects>)
