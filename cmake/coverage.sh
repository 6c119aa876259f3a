#!/bin/sh
# Line and branch coverage of include/, bridge/, script_helper/, panel/ and
# strings/ over every native test: the coverage preset is configured, built
# and tested (ending with ctest's summary), then gcovr prints the line and the
# branch coverage of each file and the totals. A report only, with no
# threshold; it fails only when the build or a test fails. Branches that
# only an exception or unreachable code would take are not counted.
# MIVO_COVERAGE_DIR builds elsewhere than build/coverage.
set -e
cd "$(dirname "$0")/.."
build=${MIVO_COVERAGE_DIR:-build/coverage}
cmake --preset coverage -B "$build" >/dev/null
cmake --build "$build"
find "$build" -name '*.gcda' -delete  # the counts of this run only
status=0
ctest --preset coverage --test-dir "$build" || status=1
# The out-of-tree panel of the SDK test is no code of ours. Only this build's
# folder is searched: the other builds hold notes files of coverage twins
# too, and the counts that check --coverage's tests wrote under their
# scratch folders (check_out/) are those tests' own.
report() {
  gcovr --root . --object-directory "$build" --exclude-directories '.*/sdk_work/.*' \
    --exclude-directories '.*/check_out/.*' \
    --filter 'include/' --filter 'bridge/' --filter 'script_helper/' --filter 'panel/' --filter 'strings/' \
    --exclude-throw-branches --exclude-unreachable-branches "$@" "$build"
}
echo "---- line coverage of include/ bridge/ script_helper/ panel/ strings/ ----"
report
echo "---- branch coverage ----"
report --branches --print-summary
exit $status
