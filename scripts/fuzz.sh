#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, build-fuzz/) and fuzzes each target for a given time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
# Up to FUZZ_JOBS (default 4) targets run at once. Each target starts from its seed corpus
# fuzz/corpus/<target>/ and keeps what it finds in fuzz/work/<target>/ (not committed);
# a crashing input lands in fuzz/work/<target>/crash-*: make it a seed of the corpus and fix it.
# Prints executions, coverage and findings per target; exits 1 if any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${FUZZ_JOBS:-4}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKEYDEC_FUZZ=ON \
  -DKEYDEC_BUILD_GUI=OFF -DKEYDEC_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${BUILD_JOBS:-8}" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("${f##*/fuzz_}")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets built" >&2; exit 2; }

# Longest input per target: image files may run past the image size, images fill it.
max_len() {
  case "$1" in
    image_file) echo 70000 ;;
    summary|eventlog) echo 65536 ;;
    dialogue) echo 4096 ;;
    *) echo 16384 ;;
  esac
}

run_one() {
  local t=$1 work=fuzz/work/$1
  mkdir -p "$work/corpus"
  rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "fuzz/corpus/$t" >"$work.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  [ -x "build-fuzz/fuzz/fuzz_$t" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
  echo "fuzz.sh: $t for ${seconds}s" >&2
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
printf '%-16s %12s %8s %8s %8s %s\n' target executions exec/s cov ft findings
for t in "${targets[@]}"; do
  log=fuzz/work/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  findings=$(find "fuzz/work/$t" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  [ "$findings" -gt 0 ] && found=1
  printf '%-16s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$findings"
done
[ "$found" -eq 0 ] || echo "fuzz.sh: findings in fuzz/work/<target>/ (logs: fuzz/work/<target>.log)" >&2
exit "$found"
