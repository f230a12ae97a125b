#!/usr/bin/env bash
# keydec-gui.exe's timings under Wine, on a private X server with a prefix of its own:
# ./bench/gui-wine.sh [RUNS]   (KEYDEC_NO_BUILD=1: take build-win64 as it is)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${KEYDEC_NO_BUILD:-}" ] || ./scripts/windows.sh --build >/dev/null
program=$(realpath build-win64/bench/windows/keydec-gui-bench.exe)
. scripts/wine-prefix.sh
wine_run "$program" "${1:-10}"
