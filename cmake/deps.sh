#!/bin/sh
# Makes sure the packages the build and the tests need are installed (Debian 12).
# As root it installs what is missing (adding the i386 architecture for wine32
# first); otherwise it prints the one apt-get line needed and fails. Quick and
# silent when everything is there.
set -e

PACKAGES="cmake ninja-build g++ gcc make libgtest-dev libgmock-dev googletest libbenchmark-dev \
valgrind clang libclang-rt-14-dev gcovr binutils \
g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 \
libcli11-dev nlohmann-json3-dev pkg-config libcpp-httplib-dev chromium chromium-driver python3-selenium"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_i386=1; fi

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
