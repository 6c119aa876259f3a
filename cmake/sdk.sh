#!/bin/sh
# The SDK archives (`make sdk`): for both targets, configures a build folder
# of its own, build/sdk/<preset> (the preset's settings, without the tests),
# builds the target mivo_sdk there (every target the SDK installs, from the
# install rules' own list: cmake/MivoInstall.cmake) and packs it with CPack
# into build/packages/: MivoPanelSDK-<version>-Linux.tar.gz and
# MivoPanelSDK-<version>-win32.zip. Its folders are its own, so what other
# builds left in build/ changes nothing: from a fresh clone it is the same.
# Prints the archives made.
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh sdk
for preset in native windows; do
  build=build/sdk/$preset
  cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target mivo_sdk
  cpack --config "$build/CPackConfig.cmake" -B build/packages >/dev/null
done
rm -rf build/packages/_CPack_Packages
ls build/packages/MivoPanelSDK-*
