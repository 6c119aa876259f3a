#!/bin/sh
# Runs a Windows program of the build under wine, quietly, with one prefix per
# user (created once, under a lock, when several tests start at once).
# `wine-run.sh --env` sets the prefix up and prints the environment it runs
# wine with, as shell export lines, for scripts that run wine themselves.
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
if [ "${1:-}" = --env ]; then
  for name in WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH; do
    eval "value=\$$name"
    printf "export %s='%s'\n" "$name" "$value"
  done
  exit 0
fi
exec wine "$@"
