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
# The archive window's picture: the sample key and a later one of its limiter, a second
# limiter on the same crane, and a limiter of its own.
keydec=$(realpath build/src/cli/keydec)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KEYDEC_ARCHIVE=$work/archive
cp "$image" "$work/k1.512" && touch -d 2026-05-21 "$work/k1.512"
build/samples/make-demo-key --later "$work/k2.512" && touch -d 2026-06-18 "$work/k2.512"
# The limiter replaced: the same key with identification number 1999 (bytes 7-8) and its
# cycle counters (bytes 45-54) low, counting anew.
/usr/bin/python3 - "$image" "$work/k3.512" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[7:9] = (1999).to_bytes(2, "little")
for band in range(5):
    b[45 + 2 * band:47 + 2 * band] = (40 - 5 * band).to_bytes(2, "little")
open(sys.argv[2], "wb").write(b)
PY
touch -d 2026-11-30 "$work/k3.512"
"$keydec" archive add "$work/k1.512" "$work/k2.512" "$work/k3.512" >/dev/null
"$keydec" archive set 01473 --crane "КС-45717 №12" --crane-group C5/Q1 --mechanism-group M5
"$keydec" archive crane 12 --name "КС-45717 №12" --attach 01473 --history-unknown >/dev/null
"$keydec" archive crane 12 --attach 01999 --from 2026-11-01 >/dev/null
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb"; rm -rf "$work"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
cd samples
DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" "$image" "$out"
