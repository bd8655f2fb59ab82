#!/usr/bin/env bash
# Times N runs of `kx PORT kx setting list` against N runs of curl making the same single
# request (same proxy, same CA, same service), and prints their medians and the ratio.
#   bench/command_speed.sh [N]          (default N=50)
#   KX_BINARY=dist/kx-VERSION-linux64 bench/command_speed.sh [N]   (that binary, e.g. the release)
# Not a test: it measures.
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-50}"
# The Go of scripts/find-go, not an older one earlier on the PATH (stops here when none).
GO="$(scripts/find-go)"
PATH="$(dirname "$GO"):$PATH"
ROOT="$PWD"
BUILD="$ROOT/build-bench"
WORK="$(mktemp -d)"
RIG_PID=""
cleanup() {
  rm -f "$WORK/rig"
  if [ -n "$RIG_PID" ]; then wait "$RIG_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ -n "${KX_BINARY:-}" ]; then
  KX="$(cd "$(dirname "$KX_BINARY")" && pwd)/$(basename "$KX_BINARY")"
else
  echo "building a Release kx (no sanitizers) in $BUILD ..."
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target kx >/dev/null
  KX="$BUILD/kx"
fi
echo "kx: $KX"

echo "starting the fake host, the HTTPS service and the CONNECT proxy ..."
(cd tests/e2e && KX_BENCH_RIG="$WORK/rig" GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local \
  go test -count=1 -run '^TestBenchRig$' -timeout 2h . >"$WORK/rig.log" 2>&1) &
RIG_PID=$!
for _ in $(seq 600); do [ -f "$WORK/rig" ] && break; sleep 0.1; done
[ -f "$WORK/rig" ] || { cat "$WORK/rig.log"; echo "the rig did not start" >&2; exit 1; }
# shellcheck disable=SC1091
. "$WORK/rig"

URL="https://kestrix.uk.veltra.example/v2/setting"
kx_once() {
  env -i PATH="$PATH" HOME="$WORK" SSL_CERT_FILE="$CA" HTTPS_PROXY="$PROXY" "$KX" "$PORT" kx setting list >/dev/null
}
curl_once() {
  env -i PATH="$PATH" HOME="$WORK" curl -sS --fail --compressed --http1.1 --proxy "$PROXY" \
    --cacert "$CA" -H "Connection: Close" -H "Content-Type: application/json" \
    -H "X-Auth-Token: $TOKEN" -H "X-Auth-Project-Id: $SPACE" "$URL" >/dev/null
}
kx_once && curl_once || { echo "a warm-up run failed" >&2; exit 1; }

now() { date +%s%N; }
KX_TIMES="$WORK/kx.times"
CURL_TIMES="$WORK/curl.times"
time_runs() {  # $1: function, $2: file; appends one line of nanoseconds per run
  local start end
  for _ in $(seq "$N"); do
    start=$(now)
    "$1"
    end=$(now)
    echo $((end - start)) >>"$2"
  done
}
# Interleave rounds so that drift of the machine hits both sides alike.
ROUNDS=5
PER=$(( (N + ROUNDS - 1) / ROUNDS ))
TOTAL=$((PER * ROUNDS))
N=$PER
for _ in $(seq "$ROUNDS"); do
  time_runs kx_once "$KX_TIMES"
  time_runs curl_once "$CURL_TIMES"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
awk -v n="$TOTAL" -v k="$(median "$KX_TIMES")" -v c="$(median "$CURL_TIMES")" 'BEGIN {
  printf "runs each:        %d (medians)\n", n
  printf "kx setting list:  %8.2f ms\n", k / 1e6
  printf "curl, same call:  %8.2f ms\n", c / 1e6
  printf "ratio kx / curl:  %8.3f (goals: <= 1.15 for the development build, <= 0.5 for the static release)\n", k / c
}'
