#!/usr/bin/env bash
# The sanitizer builds of ./test.sh:
#   build-asan  every test once more under AddressSanitizer + UndefinedBehaviorSanitizer,
#               halting on the first report (the locale re-runs and the office read-backs,
#               which test other programs, are left out);
#   build-tsan  the threaded tests (label "threads") under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build" >&2
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEYDEC_SANITIZE=address >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'locale|readback'

echo "== ThreadSanitizer build" >&2
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYDEC_SANITIZE=thread \
  -DKEYDEC_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads -LE locale
