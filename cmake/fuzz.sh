#!/bin/sh
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for MIVO_FUZZ_SECONDS seconds
# (60 by default), from its seeds in tests/fuzz/corpus/<target>. What a
# target finds is kept in build/fuzz/corpus/<target> for the next run; an
# input that crashes, leaks or breaks an invariant is kept in
# build/fuzz/artifacts and the run fails. Prints each target's executions.
# MIVO_FUZZ_DIR builds elsewhere than build/fuzz.
set -e
cd "$(dirname "$0")/.."
seconds=${MIVO_FUZZ_SECONDS:-60}
build=${MIVO_FUZZ_DIR:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target mivo_fuzzers
mkdir -p "$build/artifacts"

status=0
summary=""
for program in "$build"/bin/*_fuzz; do
  target=$(basename "$program")
  mkdir -p "$build/corpus/$target"
  log="$build/$target.log"
  echo "fuzzing $target for $seconds s"
  if "$program" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "tests/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    status=1
    tail -n 60 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary="$summary$(printf '%-20s %12s executions in %s s  %s' "$target" "${runs:-?}" "$seconds" "$result")
"
done
printf '%s' "$summary"
exit $status
