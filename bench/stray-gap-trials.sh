#!/usr/bin/env bash
# Reads a short key (5 blocks after block 0) through keydec-sim at the line rate, each time with
# a stray byte before a block chosen at random (the last block included) and the line stalled,
# for a random time, just before that block's last byte: the one place where the stray byte
# and 127 bytes look like a block (a stall anywhere earlier leaves 129 bytes coming together).
# Counts the reads that exit 0: each of them would have taken a shifted block for a good one.
#
#   bench/stray-gap-trials.sh [BUILD_DIR] [READS] [MAX_GAP_MS]
#
# Gaps run from 5 ms (beyond the reader's quiet time) to MAX_GAP_MS (default 50; the reader
# watches the line for 60 ms after taking the last block).
set -euo pipefail
build=${1:-build}
reads=${2:-200}
max_gap=${3:-50}
sim=$build/src/sim/keydec-sim
keydec=$build/src/cli/keydec
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/key.512" <<'PY'
import struct, sys
image = bytearray((i * 31 ^ (i >> 7)) & 0xFF for i in range(65536))
image[0:2] = b"\xAA\x55"
image[37:39] = struct.pack("<H", 50)  # 70 + 12 * 50 bytes: block 0 and 5 more
open(sys.argv[1], "wb").write(image)
PY

trial() { # number
  local i=$1 j k ms dev status
  j=$((RANDOM % 6)); k=128; ms=$((5 + RANDOM % (max_gap - 4)))
  "$sim" "$work/key.512" --stray-byte=$j --gap=$j:$k:$ms >"$work/sim$i" 2>/dev/null &
  local pid=$!
  for _ in $(seq 50); do [ -s "$work/sim$i" ] && break; sleep 0.02; done
  dev=$(head -1 "$work/sim$i")
  status=0
  "$keydec" read --port "$dev" -o "$work/out$i.512" --no-archive 2>/dev/null || status=$?
  kill $pid; wait $pid 2>/dev/null || true
  echo "$j $k $ms $status"
}
export -f trial
export sim keydec work max_gap
seq "$reads" | xargs -P 8 -I{} bash -c 'trial {}' >"$work/results"
awk '{n[$4]++} $4 == 0 {print "taken as good: stray byte at request " $1 ", gap after byte " $2 ", " $3 " ms"}
     END {for (s in n) printf "exit %s: %d reads\n", s, n[s]}' "$work/results"
! awk '$4 == 0 {bad = 1} END {exit !bad}' "$work/results"
