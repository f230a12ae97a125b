#!/usr/bin/env bash
# Makes the Debian package keydec_<version>_amd64.deb in build/packages/ from a release
# build of the working tree (installs what the build needs first).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target keydec keydec-gui keydec-sim keydec_man >/dev/null
cpack --config build/CPackConfig.cmake -B build/packages >/dev/null
ls build/packages/keydec_*_amd64.deb
