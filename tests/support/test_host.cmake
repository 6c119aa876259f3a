# The test host (test_host.h), without a test framework: included by the test
# support, by the fuzz targets (whose build leaves the test support out) and
# by the bench. The hand-back ledger is the host emulator's own (header
# only); the table of command words is read through the host's command reader.
if(NOT TARGET mivo_test_host)
  add_library(mivo_test_host STATIC ${CMAKE_CURRENT_LIST_DIR}/test_host.cpp)
  target_include_directories(mivo_test_host PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(mivo_test_host PUBLIC mivo_host_formats mivo_contracts)
  mivo_project_target(mivo_test_host)
endif()
