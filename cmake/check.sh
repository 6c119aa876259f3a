#!/bin/sh
# The whole test run, as CI runs it, through the README's own make targets:
# first the checks of the sources alone, `make format` in its checking form
# (cmake/format.sh --check) and `make tidy`; then `make native` and
# `make windows` build, each tested with ctest (native with the memcheck and
# the browser tests, windows under wine, where a test that fails runs once
# more: the windows test preset's repeat, for wine's own client errors under
# load, which a second run does not meet); `make asan` builds and tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, `make tsan` the tests that
# use threads with ThreadSanitizer; then `make coverage`,
# `make fuzz` and `make sdk` (the SDK archives, each built from nothing in a
# folder of its own under build/sdk/). Each preset ends with
# ctest's own summary. Installs first what all of it needs (cmake/deps.sh).
# Exits non-zero when anything failed.
#
# Under CI=true warnings are errors and everything runs. Elsewhere
# MIVO_PRESETS and MIVO_STEPS may name fewer presets and steps, for example
# MIVO_PRESETS=native MIVO_STEPS= cmake/check.sh.
set -e
cd "$(dirname "$0")/.."

presets="native windows asan tsan"
steps="format tidy coverage fuzz sdk"
if [ "${CI:-}" != true ]; then
  presets=${MIVO_PRESETS-$presets}
  steps=${MIVO_STEPS-$steps}
fi

# The deps targets are the make targets; the native and windows presets'
# ctest runs also need the browser (serve's tests drive it on both).
targets="$presets $steps"
case " $presets " in *" native "*|*" windows "*) targets="$targets browser" ;; esac
if [ -n "$(echo $targets)" ]; then cmake/deps.sh $targets; fi

failed=""
step() {
  echo "==== $1 ===="
  if [ "$1" = format ]; then
    cmake/format.sh --check || failed="$failed $1"
  else
    make --no-print-directory "$1" || failed="$failed $1"
  fi
}
# The checks of the sources alone come first: they are quick and need no build.
for s in $steps; do
  case $s in format|tidy) step "$s" ;; esac
done
for preset in $presets; do
  echo "==== $preset ===="
  if [ "$preset" = asan ] || [ "$preset" = tsan ]; then
    make --no-print-directory "$preset" || failed="$failed $preset"  # builds and tests
  elif make --no-print-directory "$preset"; then
    ctest --preset "$preset" || failed="$failed $preset"
  else
    echo "$preset: build failed" >&2
    failed="$failed $preset"
  fi
done
for s in $steps; do
  case $s in format|tidy) ;; *) step "$s" ;; esac
done

if [ -n "$failed" ]; then
  echo "check failed:$failed" >&2
  exit 1
fi
echo "check passed: $presets $steps"
