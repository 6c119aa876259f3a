#!/bin/sh
# Runs a Windows program of the build under wine, quietly, with one prefix per
# build tree (created once, under a lock, when several tests start at once).
set -e
: "${MIVO_WINEPREFIX:=${TMPDIR:-/tmp}/mivo-wine-$(id -u)}"
export WINEPREFIX="$MIVO_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }'
fi
exec wine "$@"
