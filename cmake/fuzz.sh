#!/bin/sh
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for MIVO_FUZZ_SECONDS seconds
# (60 by default), from its seeds in tests/fuzz/corpus/<target>. What a
# target finds is kept in build/fuzz/corpus/<target> for the next run; an
# input that crashes, leaks or breaks an invariant is kept in
# build/fuzz/artifacts and the run fails. The targets run as many at once as
# there are CPUs to use. Prints each target's executions.
# MIVO_FUZZ_DIR builds elsewhere than build/fuzz.
set -e
cd "$(dirname "$0")/.."
seconds=${MIVO_FUZZ_SECONDS:-60}
build=${MIVO_FUZZ_DIR:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target mivo_fuzzers
mkdir -p "$build/artifacts"

# One target's run; its verdict goes to $build/$target.result.
fuzz_one() {
  program=$1
  target=$(basename "$program")
  mkdir -p "$build/corpus/$target"
  log="$build/$target.log"
  if "$program" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "tests/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    echo passed >"$build/$target.result"
  else
    echo FAILED >"$build/$target.result"
  fi
}

# As many targets at once as there are CPUs to use (each is one process on
# one core), so each still has its whole time; the summary keeps their order.
at_once=$(nproc 2>/dev/null || echo 1)
running=0
for program in "$build"/bin/*_fuzz; do
  echo "fuzzing $(basename "$program") for $seconds s"
  fuzz_one "$program" &
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then
    wait
    running=0
  fi
done
wait

status=0
summary=""
for program in "$build"/bin/*_fuzz; do
  target=$(basename "$program")
  log="$build/$target.log"
  result=$(cat "$build/$target.result" 2>/dev/null || echo FAILED)
  if [ "$result" != passed ]; then
    status=1
    tail -n 60 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary="$summary$(printf '%-20s %12s executions in %s s  %s' "$target" "${runs:-?}" "$seconds" "$result")
"
done
printf '%s' "$summary"
exit $status
