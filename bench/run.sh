#!/usr/bin/env bash
# Runs every benchmark program of a Release build and prints its figures.
set -euo pipefail
dir=${1:-build-release}
found=0
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  # The start-up bench opens the application's window: it needs a display.
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1440x900x24" "$b" --benchmark_counters_tabular=true
  else
    "$b" --benchmark_counters_tabular=true
  fi
done
[ "$found" = 1 ] || echo "no benchmark programs built in $dir/bench"
