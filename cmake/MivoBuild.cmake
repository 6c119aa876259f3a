# Compiler settings shared by every target of the project. Warnings are
# errors when CMAKE_COMPILE_WARNING_AS_ERROR is on (the presets turn it on
# under CI=true).

add_compile_options(-Wall -Wextra -Wpedantic)

# RelWithDebInfo, the build type of every preset that makes the module, the
# SDK and the bench, is the shipped build: mivo_shipped_flags
# (MivoPanelHelpers.cmake) and NDEBUG.
mivo_shipped_flags(mivo_shipped)
list(JOIN mivo_shipped " " mivo_shipped)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "${mivo_shipped} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${mivo_shipped} -DNDEBUG")

if(WIN32)
  # The C and C++ runtimes are linked into every DLL and EXE, so that the built
  # files import only Windows system DLLs and our own string library.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# mivo_project_target(<target>): the settings every project target takes
# (today the language level, which the installed targets pass on).
function(mivo_project_target target)
  target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()

option(MIVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, no recovery" OFF)
option(MIVO_FUZZ "Build the libFuzzer targets (clang)" OFF)
option(MIVO_COVERAGE "Build with line and branch coverage" OFF)
option(MIVO_BUILD_BENCH "Build the benchmarks" OFF)

if(MIVO_SANITIZE OR MIVO_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(MIVO_COVERAGE)
  add_compile_options(--coverage -O0)
  add_link_options(--coverage)
endif()
