#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   ./test.sh           the full run (as CI does): main build, the Windows build under Wine,
#                       then the sanitizer builds
#   ./test.sh --quick   the main build only
set -euo pipefail
cd "$(dirname "$0")"
quick=0
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
  esac
done

./scripts/setup.sh
jobs=$(nproc)

build_and_test() { # dir, ctest args..., -- cmake args...
  local dir=$1; shift
  local ctest_args=() cmake_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  cmake_args=("$@")
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
}

echo "== main build" >&2
build_and_test build -- -DKEYDEC_BUILD_TESTS=ON

if [ "$quick" -eq 0 ]; then
  echo "== Windows build (mingw-w64, tests under Wine)" >&2
  ./scripts/windows.sh
  # Always: a full run without them would pass on less than it says.
  bash scripts/sanitizers.sh
fi
