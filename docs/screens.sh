#!/usr/bin/env bash
# Takes the pictures in docs/ (or OUTDIR) under a private X server, in a Russian locale when
# the system has one, as the program's users see it; the file dialog opens in samples/:
# ./docs/screens.sh [IMAGE [OUTDIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
image=$(realpath "${1:-samples/demo.512}")
out=$(realpath "${2:-docs}")
[ -x build/src/app/keydec-screens ] || cmake --build build --target keydec-screens
program=$(realpath build/src/app/keydec-screens)
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then export LC_ALL=ru_RU.UTF-8; fi
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
cd samples
DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" "$image" "$out"
