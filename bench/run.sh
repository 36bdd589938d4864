#!/usr/bin/env bash
# Runs every benchmark executable built under BUILD/bench and prints one report.
set -u
build=${1:-build}
status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "=== $(basename "$exe")"
  "$exe" || status=1
  echo
done
exit $status
