#!/usr/bin/env bash
# Takes the pictures of the Windows program in docs/windows/ (or OUTDIR) under Wine, on a
# private X server with a prefix of its own in a Russian locale, as the program's users see
# it; the archive window shows an archive holding the sample key on a crane:
# ./docs/screens-windows.sh [IMAGE [OUTDIR]]   (KEYDEC_NO_BUILD=1: take build-win64 as it is;
# KEYDEC_DPI=144: the screen at 150 % scaling, as Windows' display settings set it)
set -euo pipefail
cd "$(dirname "$0")/.."
image=$(realpath "${1:-samples/demo.512}")
out=$(realpath -m "${2:-docs/windows}")
[ -n "${KEYDEC_NO_BUILD:-}" ] || ./scripts/windows.sh --build >/dev/null
program=$(realpath build-win64/src/app/keydec-screens.exe)
keydec=$(realpath build-win64/src/cli/keydec.exe)
export LC_ALL=ru_RU.UTF-8
. scripts/wine-prefix.sh
if [ -n "${KEYDEC_DPI:-}" ]; then
  wine_run "$wine_exe" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$KEYDEC_DPI" /f >/dev/null
fi
export KEYDEC_ARCHIVE=$(wine_path "$wine_work/archive")
cp "$image" "$wine_work/ключ.512"
wine_run "$keydec" archive add "$(wine_path "$wine_work/ключ.512")" >/dev/null
wine_run "$keydec" archive crane 12 --name "КС-45717 №12" --crane-group C5/Q1 \
  --mechanism-group M5 --attach 01473 --history-unknown >/dev/null
mkdir -p "$wine_work/shots" "$out"
(cd samples && wine_run "$program" "$(wine_path "$image")" "$(wine_path "$wine_work/shots")")
for bmp in "$wine_work"/shots/*.bmp; do
  convert "$bmp" "$out/$(basename "${bmp%.bmp}").png"
done
echo "pictures in $out"
