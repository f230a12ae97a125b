#!/usr/bin/env bash
# The picture of the protocol's first page in docs/: the demo key's protocol printed to PDF by
# headless Chromium, its first page as PNG. ./docs/protocol.sh [IMAGE [PDF]] also keeps the PDF.
# The print is the one to hand over: --no-pdf-header-footer leaves out the browser's own header
# and footer (date, title, file:// address), so that each page shows only the protocol's own:
# the limiter number and the start of the image's hash at the head, "Страница N из M" at the foot.
set -euo pipefail
cd "$(dirname "$0")/.."
image=${1:-samples/demo.512}
[ -x build/src/cli/keydec ] || cmake --build build --target keydec
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/src/cli/keydec protocol "$image" --crane "КС-45717 №12" --signature "Иванов И.И." \
  --crane-group A5 --mechanism-group M5 -o "$work/protocol.htm"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
HOME=$work chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  --no-pdf-header-footer --print-to-pdf="$work/protocol.pdf" "file://$work/protocol.htm" 2>/dev/null
pdftoppm -f 1 -l 1 -r 80 -png -singlefile "$work/protocol.pdf" docs/protocol-page1
echo "docs/protocol-page1.png"
if [ $# -ge 2 ]; then
  cp "$work/protocol.pdf" "$2"
  echo "$2"
fi
