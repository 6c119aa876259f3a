#!/bin/sh
# The SDK archives (`make sdk`): builds what the SDK installs for both
# targets and packs each with CPack (the package presets native and windows)
# into build/packages/: MivoPanelSDK-<version>-Linux.tar.gz and
# MivoPanelSDK-<version>-win32.zip. Prints the archives made.
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh sdk
for preset in native windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target mivo_host mivo_script_helper
  cpack --preset "$preset" >/dev/null
done
rm -rf build/packages/_CPack_Packages
ls build/packages/MivoPanelSDK-*
