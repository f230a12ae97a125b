#!/usr/bin/env bash
# Takes the pictures in docs/ under a private X server: ./docs/screens.sh [IMAGE]
set -euo pipefail
cd "$(dirname "$0")/.."
image=${1:-samples/demo.512}
[ -x build/src/app/keydec-screens ] || cmake --build build --target keydec-screens
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb build/src/app/keydec-screens "$image" docs
