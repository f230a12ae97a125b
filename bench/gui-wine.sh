#!/usr/bin/env bash
# keydec-gui.exe's timings under Wine, on a private X server with a prefix of its own:
# ./bench/gui-wine.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/windows.sh --build >/dev/null
program=$(realpath build-win64/bench/windows/keydec-gui-bench.exe)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; sh cmake/wine-display.sh stop "$work/display"; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all PATH=$PATH:/usr/lib/wine
sh cmake/wine-display.sh start "$work/display"
run() { sh cmake/wine-display.sh run "$work/display" "$wine" "$@"; }
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" run wineboot -i >/dev/null 2>&1
run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
run "$program" "${1:-10}"
