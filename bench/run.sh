#!/usr/bin/env bash
# Runs every benchmark program of a Release build and prints its figures.
set -euo pipefail
dir=${1:-build-release}
found=0
# The window benchmarks draw on a display: a virtual one when there is none.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  runner=(xvfb-run -a -s "-screen 0 1440x900x24")
fi
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "${runner[@]}" "$b" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "no benchmark programs built in $dir/bench"
