#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so tests that send real input or read the
# screen can run beside each other: without a window manager, a window another test maps on
# a shared display takes the keyboard focus. Xvfb picks a free display number itself.
set -euo pipefail
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# The server keeps none of the test's output streams: a server left behind must not hold them open.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$dir/display"
DISPLAY=":$number" "$@"
