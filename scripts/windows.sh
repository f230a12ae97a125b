#!/usr/bin/env bash
# The Windows build: the Qt-free core and keydec.exe cross-built with mingw-w64 into
# build-win64/, and its tests run under Wine. The end-to-end reads use the Linux build's
# keydec-sim, and keydec.exe's outputs are compared with its keydec; both are built (in build/)
# before the tests, which does nothing when they are up to date.
#   scripts/windows.sh          build and test
#   scripts/windows.sh --zip    build and make build-win64/keydec-<version>-win64.zip
#   scripts/windows.sh --msi    build and make build-win64/keydec-<version>-win64.msi, the
#                               installer (every build makes it; this names it when done)
#   scripts/windows.sh --build  build only
# JOBS sets how many compilers and tests run at once (default: the processors we may use).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=test
for a in "$@"; do
  case "$a" in
    --zip) mode=zip ;;
    --msi) mode=msi ;;
    --build) mode=build ;;
    *) echo "usage: scripts/windows.sh [--zip|--msi|--build]" >&2; exit 2 ;;
  esac
done
jobs=${JOBS:-$(nproc)}

./scripts/setup.sh  # the toolchain and Wine (scripts/packages/windows.txt)

cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKEYDEC_HOST_BUILD="$PWD/build" >/dev/null
cmake --build build-win64 -j "$jobs"
case "$mode" in
  build) ;;
  zip) (cd build-win64 && cpack -G ZIP) ;;
  msi)
    cmake --build build-win64 --target msi
    ls build-win64/keydec-*-win64.msi
    ;;
  test)
    if [ ! -f build/CMakeCache.txt ]; then
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build build -j "$jobs" --target keydec-sim keydec
    ctest --test-dir build-win64 --output-on-failure -j "$jobs"
    ;;
esac
