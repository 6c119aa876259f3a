#!/bin/sh
# The whole test run, as CI runs it. Each preset is configured, built and
# tested with ctest, each ending with ctest's own summary: native (with the
# memcheck tests), windows (under wine) and asan (AddressSanitizer and
# UndefinedBehaviorSanitizer). Then the coverage report and the fuzzers run
# (cmake/coverage.sh, cmake/fuzz.sh) and the SDK archives are made
# (cmake/sdk.sh, `make sdk`). Exits non-zero when anything failed.
#
# Under CI=true warnings are errors and everything runs. Elsewhere
# MIVO_PRESETS and MIVO_STEPS may name fewer presets and steps, for example
# MIVO_PRESETS=native MIVO_STEPS= cmake/check.sh.
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh

presets="native windows asan"
steps="coverage fuzz sdk"
if [ "${CI:-}" != true ]; then
  presets=${MIVO_PRESETS-$presets}
  steps=${MIVO_STEPS-$steps}
fi

failed=""
for preset in $presets; do
  echo "==== $preset ===="
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
    ctest --preset "$preset" || failed="$failed $preset"
  else
    echo "$preset: build failed" >&2
    failed="$failed $preset"
  fi
done
for step in $steps; do
  echo "==== $step ===="
  "cmake/$step.sh" || failed="$failed $step"
done

if [ -n "$failed" ]; then
  echo "check failed:$failed" >&2
  exit 1
fi
echo "check passed: $presets $steps"
