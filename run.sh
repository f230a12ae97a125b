#!/usr/bin/env bash
# Installs what building and running needs, builds, and runs keydec on the bundled sample key.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh --run
# A new build folder gets the programs alone; ./test.sh adds the tests to it.
configure=()
[ -f build/CMakeCache.txt ] || configure+=(-DKEYDEC_BUILD_TESTS=OFF)
# Quiet while it goes well; a failed build shows what the compiler said.
log=$(mktemp)
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" &&
  cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  rm -f "$log"
  echo "run.sh: the build failed (the compiler's last words above)" >&2
  exit 1
fi
rm -f "$log"
if [ -x build/src/app/keydec-gui ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/keydec-gui samples/demo.512
fi
if [ -x build/src/app/keydec-gui ]; then
  echo "run.sh: no display (DISPLAY is not set); printing the tables with keydec instead" >&2
fi
build/src/cli/keydec summary samples/demo.512
echo
build/src/cli/keydec events samples/demo.512
