#!/bin/sh
# The whole test run: every preset is configured, built and tested with ctest,
# each ending with ctest's own summary. Under CI=true warnings are errors.
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh
if [ "${CI:-}" = true ]; then export MIVO_WERROR=ON; fi

status=0
for preset in ${MIVO_PRESETS:-native windows}; do
  echo "==== $preset ===="
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
    ctest --preset "$preset" || status=1
  else
    echo "$preset: build failed" >&2
    status=1
  fi
done
exit $status
