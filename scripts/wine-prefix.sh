#!/usr/bin/env bash
# A Wine prefix and X server of their own for a script that runs the Windows programs by hand,
# made as the test runs make theirs (cmake/WinePrefix.cmake, cmake/wine-display.sh). Source it:
#   . scripts/wine-prefix.sh      then   wine_run PROGRAM.exe ARGS...
# The prefix and the server go when the script ends.
wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_work=$(mktemp -d)
wine_exe=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine_setup() {
  cmake -DPREFIX="$wine_work/prefix" -DWINE64="$wine_exe" -DWINESERVER="$wine_server" \
    "$@" -P "$wine_root/cmake/WinePrefix.cmake" >/dev/null
}
trap 'wine_setup -DSTOP=ON; rm -rf "$wine_work"' EXIT
wine_setup
export WINEPREFIX=$wine_work/prefix WINEDEBUG=-all
wine_run() { sh "$wine_root/cmake/wine-display.sh" run "$WINEPREFIX-display" "$wine_exe" "$@"; }
# A Linux path as Wine's drive Z: names it.
wine_path() { local p=$1; echo "Z:${p//\//\\}"; }
