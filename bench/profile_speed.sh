#!/usr/bin/env bash
# Times the profile document on generated 10 MB and 20 MB YAML profiles (thousands of
# endpoints with anchors and merge keys) against a bare libyaml event scan of the same file,
# and prints times, their ratio and peak memory. Not a test: it measures.
#   bench/profile_speed.sh [RUNS]      (best of RUNS interleaved runs, default 9)
# Targets: time at most 1.3 times the scan; peak memory at most 3 times the input; doubling
# the input at most doubles the time.
#
# profile_bench calls the document's read, validate and write directly, as profile validate
# does after its option parsing (no host, no process start-up). Files live in /dev/shm when
# it exists, so that the disk does not blur the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-9}"
BUILD="$PWD/build-bench-profile"
PARENT=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && PARENT=/dev/shm
WORK="$(mktemp -d "$PARENT/kx-profile-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

echo "building Release binaries in $BUILD ..."
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j2 --target kx_profile >/dev/null
CXX="${CXX:-g++}"
"$CXX" -std=c++20 -O2 -DNDEBUG -Isrc bench/profile_bench.cpp "$BUILD/libkx_profile.a" -lyaml -o "$WORK/profile_bench"
"$CXX" -std=c++20 -O2 -DNDEBUG bench/yaml_scan.cpp -lyaml -o "$WORK/yaml_scan"

# min A B: the smaller number
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

declare -A WALL
for mb in 10 20; do
  yaml="$WORK/profile-$mb.yaml"
  python3 bench/gen_profile.py "$mb" "$yaml" >/dev/null
  bytes=$(stat -c %s "$yaml")
  scan_wall="" scan_cpu="" scan_kb=0 doc_wall="" doc_cpu="" doc_kb=0
  # Interleaved, so that both see the same load; each figure is its best run.
  for _ in $(seq "$RUNS"); do
    read -r w c kb _ < <("$WORK/yaml_scan" "$yaml")
    scan_wall=$(min "$scan_wall" "$w"); scan_cpu=$(min "$scan_cpu" "$c"); scan_kb=$kb
    read -r w c kb < <("$WORK/profile_bench" "$yaml" "$WORK/out.json")
    doc_wall=$(min "$doc_wall" "$w"); doc_cpu=$(min "$doc_cpu" "$c"); doc_kb=$kb
  done
  WALL[$mb]="$doc_wall"
  awk -v mb="$mb" -v bytes="$bytes" -v sw="$scan_wall" -v sc="$scan_cpu" -v sk="$scan_kb" \
      -v dw="$doc_wall" -v dc="$doc_cpu" -v dk="$doc_kb" -v out="$(stat -c %s "$WORK/out.json")" 'BEGIN {
    printf "%d MB profile (%d bytes in, %d bytes of JSON out)\n", mb, bytes, out
    printf "  libyaml event scan:        %6.3f s wall  %6.3f s CPU   peak %6.1f MB\n", sw, sc, sk / 1024
    printf "  read + validate + write:   %6.3f s wall  %6.3f s CPU   peak %6.1f MB\n", dw, dc, dk / 1024
    printf "  time ratio to the scan:    %6.2f wall    %6.2f CPU     (target <= 1.3)\n", dw / sw, dc / sc
    printf "  peak memory / input size:  %6.2f                       (target <= 3)\n", dk * 1024 / bytes
  }'
done
awk -v a="${WALL[10]}" -v b="${WALL[20]}" \
  'BEGIN { printf "time at 20 MB / time at 10 MB: %.2f                   (target <= 2)\n", b / a }'
