# GoogleTest for both targets, and one way to declare a test program.
#
# Natively the system's GoogleTest is used; for Windows it is built from the
# sources Debian ships in /usr/src/googletest. Each test program is one ctest
# test; on Windows ctest runs it through the cross-compiling emulator (wine).
# The test presets give every test its time limit.

if(CMAKE_CROSSCOMPILING)
  set(MIVO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${MIVO_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${MIVO_GTEST_SOURCE_DIR} (apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MIVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# mivo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ARGS <args...>])
# A GoogleTest program registered as one ctest test named <name>.
function(mivo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "SOURCES;LIBS;ARGS")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
endfunction()
