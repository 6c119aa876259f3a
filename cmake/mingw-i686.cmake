# Toolchain: 32-bit Windows with MinGW-w64 (posix threads). The panel SDK
# installs this file beside its package (lib/cmake/MivoPanel), so that a
# panel is configured for Windows with
#   cmake --toolchain <prefix>/lib/cmake/MivoPanel/mingw-i686.cmake -DCMAKE_PREFIX_PATH=<prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Headers and libraries come from the MinGW-w64 tree only; programs from the
# build machine. CMake packages are looked for there and, as given, under
# CMAKE_PREFIX_PATH too, where the SDK's package (built for Windows) is.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Tests of the built files run under wine, quietly (wine-run.sh, beside this file).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
