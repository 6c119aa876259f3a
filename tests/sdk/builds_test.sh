#!/bin/sh
# `make sdk` builds the target mivo_sdk alone before it packs: every file the
# install rules copy out of the build tree that the build makes must be
# among what that target builds, else a fresh `make sdk` fails in CPack
# ("file INSTALL cannot find ..."). Read from this build tree's install
# scripts and its Ninja graph, so nothing is built.
# usage: builds_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
cd "$build"
made=$(ninja -t targets all | sed 's/: [^:]*$//' | sort -u)
# The target's own inputs (query) and all theirs (inputs, which leaves out
# the first ones).
needed=$( (ninja -t query mivo_sdk | sed -n '/^  input:/,/^  outputs:/p' | sed -n 's/^    //p'
  ninja -t inputs mivo_sdk) | sort -u)
installed=$(find . -name cmake_install.cmake -exec grep -hoE "\"$build/[^\"\$]*[^\"/:]\"" {} + |
  sed "s|^\"$build/||; s|\"\$||" | sort -u)
[ -n "$installed" ] || { echo "no installed file of the build tree found in $build" >&2; exit 1; }
missing=""
for file in $installed; do
  if printf '%s\n' "$made" | grep -qxF "$file" && ! printf '%s\n' "$needed" | grep -qxF "$file"; then
    missing="$missing $file"
  fi
done
if [ -n "$missing" ]; then
  echo "the SDK installs files that its target mivo_sdk does not build:$missing" >&2
  exit 1
fi
echo "mivo_sdk builds the $(printf '%s\n' $installed | wc -l) files the SDK installs from the build tree"
