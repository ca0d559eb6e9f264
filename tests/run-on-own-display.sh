#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so tests that send real input or read the
# screen can run beside each other: without a window manager, a window another test maps on
# a shared display takes the keyboard focus. Xvfb picks a free display number itself.
# The screen is the test screen of 1440 x 900 unless "--screen WIDTHxHEIGHT" comes first.
set -euo pipefail
screen=1440x900
if [[ "${1:-}" == "--screen" ]]; then
  [[ "${2:-}" =~ ^[0-9]+x[0-9]+$ ]] || { echo "run-on-own-display: --screen WIDTHxHEIGHT" >&2; exit 2; }
  screen=$2
  shift 2
fi
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# The server keeps none of the test's output streams: a server left behind must not hold them open.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$dir/display"
DISPLAY=":$number" "$@"
