#!/bin/sh
# The layout of .clang-format on every C and C++ file of the project (the
# source folders, include/, examples/, tests/ and bench/; never build/).
# `format.sh` rewrites the files in place; `format.sh --check` (a step of
# `make check`) changes nothing and fails, listing the files, when any
# differs from clang-format's output.
set -e
cd "$(dirname "$0")/.."
cmake/deps.sh format
folders=""
for folder in bridge script_helper panel contracts strings include host examples tests bench; do
  [ -d "$folder" ] && folders="$folders $folder"
done
files=$(find $folders \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -type f | sort)

if [ "${1:-}" != --check ]; then
  printf '%s\n' "$files" | xargs -d '\n' clang-format-14 -i
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if printf '%s\n' "$files" | xargs -d '\n' clang-format-14 --dry-run --Werror >"$log" 2>&1; then
  echo "formatted: $(printf '%s\n' "$files" | wc -l) files"
  exit 0
fi
differ=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" | sort -u)
if [ -z "$differ" ]; then
  cat "$log" >&2  # clang-format itself failed
  exit 1
fi
echo "not formatted (cmake/format.sh formats them):" >&2
printf '  %s\n' $differ >&2
echo "$(printf '%s\n' "$differ" | wc -l) of $(printf '%s\n' "$files" | wc -l) files differ from .clang-format" >&2
exit 1
