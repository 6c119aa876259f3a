#!/bin/sh
# Makes sure the Debian 12 packages that the named make targets need are
# installed: `deps.sh native`, `deps.sh native browser windows`, ... (every
# make target runs it for itself; cmake/check.sh for all it runs). As root it
# installs what is missing (adding the i386 architecture for wine32 first);
# otherwise it prints the one apt-get line needed and fails. Quick and silent
# when everything is there. Without a target, the native build's.
# `deps.sh --list TARGET...` only prints the packages, installed or not.
set -e

build="cmake ninja-build make pkg-config"
compilers="gcc g++ binutils"
# A native build with its tests' programs (the memcheck tests are set up
# when the build is configured; gcovr writes the coverage reports of
# `mivo_host check --coverage` that the tests read).
native="$build $compilers libgtest-dev libgmock-dev googletest libcli11-dev nlohmann-json3-dev \
libboost-dev valgrind gcovr"
# What the native tests run beyond the build: `mivo_host serve` is tested
# over HTTP by Debian's python3 and in headless Chromium through Selenium;
# the SDK's tests read the template's CI file with python3-yaml.
browser="python3 chromium chromium-driver python3-selenium python3-yaml"
# The 32-bit Windows build (GoogleTest from its sources) and its tests under wine.
# python3 reads back the JUnit reports and compares --jobs runs in its tests,
# and with python3-yaml the template's CI file.
windows="$build g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest libcli11-dev nlohmann-json3-dev \
libboost-dev wine wine32:i386 python3 python3-yaml"
tools="clang-format clang-tidy"

packages() {
  case "$1" in
    native|demo) echo "$native" ;;
    browser) echo "$browser" ;;
    windows) echo "$windows" ;;
    asan) echo "$native $browser" ;;                 # builds and runs every native test
    tsan) echo "$native $browser" ;;                 # the host's tests that use threads, serve's included
    coverage) echo "$native $browser" ;;             # the same, then the report (gcovr)
    fuzz) echo "$build $compilers clang libclang-rt-14-dev" ;;
    bench) echo "$native libbenchmark-dev g++-multilib python3" ;;  # callgrind is valgrind's; -m32 for the i686 figures; python3 times serve
    sdk) echo "$native $windows" ;;
    format) echo "clang-format" ;;
    tidy) echo "$native clang-tidy" ;;               # the native configuration, for its compile commands
    tools) echo "$tools" ;;
    *) echo "deps.sh: unknown target '$1' (native demo browser windows asan tsan coverage fuzz bench sdk format tidy tools)" >&2
       return 1 ;;
  esac
}

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
[ $# -gt 0 ] || set -- native
wanted=""
for target in "$@"; do
  wanted="$wanted $(packages "$target")"
done
wanted=$(printf '%s\n' $wanted | sort -u)
if [ "$list" = 1 ]; then
  echo $wanted
  exit 0
fi

missing=""
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
need_i386=0
case " $wanted " in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1 ;;
esac

[ -z "$missing" ] && [ "$need_i386" = 0 ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "missing packages:$missing" >&2
  if [ "$need_i386" = 1 ]; then
    echo "run: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y$missing" >&2
  else
    echo "run: sudo apt-get install -y$missing" >&2
  fi
  exit 1
fi

echo "installing:$missing"
if [ "$need_i386" = 1 ]; then dpkg --add-architecture i386; fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing >/dev/null
