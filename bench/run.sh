#!/usr/bin/env bash
# Runs every benchmark executable built under BUILD/bench and prints one report.
set -u
build=${1:-build}
status=0
# The programs measured start without remembered settings, and leave none behind.
XDG_CONFIG_HOME=$(mktemp -d /tmp/narrix-bench-config.XXXXXX)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "=== $(basename "$exe")"
  "$exe" || status=1
  echo
done
# Start-up once more with the accessibility bus on.
if [ -x "$build/bench/bench_startup" ]; then
  echo "=== bench_startup, accessibility on"
  bash "$(dirname "$0")/startup_a11y.sh" "$build" || status=1
fi
exit $status
