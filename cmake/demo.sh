#!/bin/sh
# make demo: builds the host emulator and Tavrin natively without showing the
# build (one line; the whole log when it fails), then plays the demo scenario,
# whose trace shows each step beside the traffic it caused.
set -e
cd "$(dirname "$0")/.."
mkdir -p build
log=build/demo-build.log
printf 'building mivo_host and Tavrin natively (log: %s) ... ' "$log"
if { cmake/deps.sh native && cmake --preset native && cmake --build --preset native --target mivo_host Tavrin; } >"$log" 2>&1
then
  echo done
else
  echo failed
  cat "$log"
  exit 1
fi
exec build/native/bin/mivo_host play build/native/bin/Tavrin.so host/scenarios/demo.scenario
