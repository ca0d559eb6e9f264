#!/usr/bin/env bash
# Runs every benchmark program of a Release build and prints its figures.
set -euo pipefail
dir=${1:-build-release}
found=0
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "no benchmark programs built in $dir/bench"
