#!/bin/sh
# clang-tidy over the project's own sources (`make tidy`, a step of
# `make check`): the checks of .clang-tidy, on every source of bridge/,
# script_helper/, panel/, contracts/, strings/ and host/ that the native build
# compiles, and the project's headers they include. The tests and the
# benchmarks are left out. The tidy preset is configured only, for its
# compile_commands.json. Fails on any finding, printing them.
# MIVO_TIDY_JOBS runs that many at once (all cores by default).
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh tidy
build=build/tidy
cmake --preset tidy >/dev/null
jobs=${MIVO_TIDY_JOBS:-$(nproc)}
root=$(pwd)
sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$build/compile_commands.json" | sort -u |
  grep -E "^$root/(bridge|script_helper|panel|contracts|strings|host)/" >"$build/tidy_files.txt"
echo "clang-tidy: $(wc -l <"$build/tidy_files.txt") files, $jobs at once"
if xargs -d '\n' -P "$jobs" -n 1 clang-tidy-14 -p "$build" --quiet <"$build/tidy_files.txt" >"$build/tidy.log" 2>&1
then
  echo "clang-tidy: no findings"
else
  grep -E '(warning|error):' "$build/tidy.log" | sort -u >&2 || cat "$build/tidy.log" >&2
  echo "clang-tidy: failed (the whole output: $build/tidy.log)" >&2
  exit 1
fi
