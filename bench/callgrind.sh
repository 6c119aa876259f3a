#!/bin/sh
# Instructions per event, counted by callgrind: runs mivo_bench_instructions
# under valgrind and writes one "key instructions-per-event" line per
# measurement to OUT (standard output when OUT is not given).
#
#   bench/callgrind.sh BUILD_DIR [OUT]
set -e
build=${1:?usage: bench/callgrind.sh BUILD_DIR [OUT]}
out=${2:-/dev/stdout}
program="$build/bin/mivo_bench_instructions"
count=${MIVO_BENCH_EVENTS:-2000}

if ! command -v valgrind >/dev/null 2>&1; then
  echo "callgrind.sh: valgrind is not installed" >&2
  exit 1
fi
[ -x "$program" ] || { echo "callgrind.sh: $program not built" >&2; exit 1; }

dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT
# Counting starts with the first measurement's reset; each measurement is one
# dump, whose description names it and whose summary line holds its total.
LD_BIND_NOW=1 valgrind --tool=callgrind --quiet --dump-instr=no --compress-strings=no \
  --callgrind-out-file="$dumps/counts.%p" "$program" "$count" >/dev/null

for dump in "$dumps"/counts.*; do
  awk '
    /^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); key = $1; count = $2 }
    /^(summary|totals): / && key != "" && count > 0 { printf "%s %.1f\n", key, $2 / count; exit }
  ' "$dump"
done | sort > "$out"
