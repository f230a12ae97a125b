#!/usr/bin/env bash
# Takes the pictures of the Windows program in docs/windows/ (or OUTDIR) under Wine, on a
# private X server with a prefix of its own in a Russian locale, as the program's users see
# it; the archive window shows an archive holding the sample key:
# ./docs/screens-windows.sh [IMAGE [OUTDIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
image=$(realpath "${1:-samples/demo.512}")
out=$(realpath -m "${2:-docs/windows}")
./scripts/windows.sh --build >/dev/null
program=$(realpath build-win64/src/app/keydec-screens.exe)
keydec=$(realpath build-win64/src/cli/keydec.exe)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; sh cmake/wine-display.sh stop "$work/display"; rm -rf "$work"' EXIT
winpath() { local p=$1; echo "Z:${p//\//\\}"; }  # a Linux path as Wine's drive Z: has it
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=ru_RU.UTF-8
export KEYDEC_ARCHIVE=$(winpath "$work/archive") PATH=$PATH:/usr/lib/wine
sh cmake/wine-display.sh start "$work/display"
run() { sh cmake/wine-display.sh run "$work/display" "$wine" "$@"; }
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" run wineboot -i >/dev/null 2>&1
run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
cp "$image" "$work/ключ.512"
run "$keydec" archive add "$(winpath "$work/ключ.512")" >/dev/null
mkdir -p "$out"
(cd samples && run "$program" "$(winpath "$image")" "$(winpath "$work")")
for bmp in "$work"/*.bmp; do
  convert "$bmp" "$out/$(basename "${bmp%.bmp}").png"
done
echo "pictures in $out"
