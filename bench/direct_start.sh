#!/usr/bin/env bash
# Times the commands kx runs without cf, beside `kx --version` (the floor of a direct start:
# the process, the loader, the arguments) in alternating rounds: `kx profile schema` (goal:
# under 5 ms) and `kx profile check` of a small valid profile. Prints the medians and each
# one's share above the floor.
#   bench/direct_start.sh [KX_BINARY] [N]
# KX_BINARY: default the static dist/kx-VERSION-linux64 when scripts/release has made it, else
# build/kx (the dev preset). N: runs of each (default 200). Not a test: it measures.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
VERSION="$(sed -n 's/^project(kx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
KX="${1:-}"
if [ -z "$KX" ]; then
  KX="$ROOT/dist/kx-$VERSION-linux64"
  [ -x "$KX" ] || KX="$ROOT/build/kx"
fi
[ -x "$KX" ] || { echo "direct_start: no kx binary at $KX (cmake --preset dev && cmake --build --preset dev)" >&2; exit 1; }
N="${2:-200}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# A complete profile of the fuzz seeds, a few hundred bytes.
cp tests/fuzz/corpus/fuzz_profile_yaml/complete.yaml "$WORK/p.yaml"

run() { env -i PATH=/usr/bin:/bin HOME="$WORK" "$KX" "$@" >/dev/null; }
if ! { run --version && run profile schema && run profile check "$WORK/p.yaml"; }; then
  echo "direct_start: a warm-up run failed" >&2
  exit 1
fi

now() { date +%s%N; }
time_one() {  # $1: file of nanoseconds; the rest: kx's arguments
  local file="$1" start end
  shift
  start=$(now)
  run "$@"
  end=$(now)
  echo $((end - start)) >>"$file"
}
for _ in $(seq "$N"); do
  time_one "$WORK/floor" --version
  time_one "$WORK/schema" profile schema
  time_one "$WORK/check" profile check "$WORK/p.yaml"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
awk -v n="$N" -v f="$(median "$WORK/floor")" -v s="$(median "$WORK/schema")" -v c="$(median "$WORK/check")" \
  -v kx="$KX" 'BEGIN {
  printf "kx: %s, %d alternating runs each (medians)\n", kx, n
  printf "kx --version (the floor)   %7.2f ms\n", f / 1e6
  printf "kx profile schema          %7.2f ms   above the floor %6.2f ms (goal: the whole run under 5 ms)\n", s / 1e6, (s - f) / 1e6
  printf "kx profile check p.yaml    %7.2f ms   above the floor %6.2f ms\n", c / 1e6, (c - f) / 1e6
}'
