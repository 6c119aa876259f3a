#!/bin/sh
# Checks the file excerpts of README.md against the files, then runs every
# command line of one part of README.md's "Writing a panel": the lines of
# the ```sh blocks under the heading "### PART", in order, each with sh, from
# a fresh folder holding the SDK archive alone. Each must exit with 0. Each
# one's standard input is a short console session (a pick, then quit), which
# the console must take. With WINE_RUN the lines run with the environment of
# the project's wine runner, whose prefix is set up.
# usage: readme_test.sh README PART SOURCE_DIR ARCHIVE WORK_DIR [WINE_RUN]
set -eu
readme=$1 part=$2 source_dir=$3 archive=$4 work=$5 wine_run=${6:-}

# Each block shown under a line "`share/mivo/examples/FILE`:" (the SDK's
# path) must be lines of the checkout's examples/FILE, in order (lines may
# be left out).
awk -v root="$source_dir" '
  function check(  path, line, i) {
    path = root "/" file
    i = 1
    while (i <= n && (getline line <path) > 0) if (line == want[i]) i++
    close(path)
    if (i <= n) {
      printf "README.md shows a line that %s does not hold there: %s\n", file, want[i] >"/dev/stderr"
      bad = 1
    }
  }
  /^`share\/mivo\/examples\/[^`]*`:$/ { file = substr($0, 13, length($0) - 14); next }
  /^```/ { if (fence) { fence = 0; if (file != "") check(); file = "" } else { fence = 1; n = 0 }; next }
  fence { if (file != "") want[++n] = $0; next }
  $0 != "" { file = "" }
  END { exit bad }' "$readme"

commands=$(awk -v heading="### $part" '
  /^```/ { if (fence) { fence = 0; sh = 0 } else { fence = 1; sh = inside && $0 == "```sh" }; next }
  fence { if (sh) print; next }
  $0 == heading { inside = 1; next }
  inside && /^#/ { inside = 0 }' "$readme")
if [ -z "$commands" ]; then
  echo "no command lines under '### $part' in $readme" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work/run"
cp "$archive" "$work/run/"
printf '3\nquit\n' >"$work/console_input"
setup=""
if [ -n "$wine_run" ]; then setup=$("$wine_run" --env); fi

cd "$work/run"
printf '%s\n' "$commands" | while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  printf '$ %s\n' "$line"
  if ! sh -c "$setup
$line" <../console_input >../output 2>&1; then
    cat ../output
    echo "failed: $line" >&2
    exit 1
  fi
  cat ../output
  if grep -q '^? ' ../output; then
    echo "the console refused its input: $line" >&2
    exit 1
  fi
done
