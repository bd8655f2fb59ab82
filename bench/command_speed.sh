#!/usr/bin/env bash
# Times N runs of `kx PORT kx setting list` against N runs of curl making the same single
# request (same proxy, same CA, same service), and prints both and their ratio.
#   bench/command_speed.sh [N]          (default N=50)
# Not a test: it measures. The plug-in's target is a ratio of at most 1.15.
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-50}"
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

echo "building a Release kx (no sanitizers) in $BUILD ..."
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF -DKX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target kx >/dev/null
KX="$BUILD/kx"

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
time_runs() {  # $1: function; prints total nanoseconds
  local start end
  start=$(now)
  for _ in $(seq "$N"); do "$1"; done
  end=$(now)
  echo $((end - start))
}
# Interleave rounds so that drift of the machine hits both sides alike.
KX_NS=0
CURL_NS=0
ROUNDS=5
PER=$(( (N + ROUNDS - 1) / ROUNDS ))
TOTAL=$((PER * ROUNDS))
N=$PER
for _ in $(seq "$ROUNDS"); do
  KX_NS=$((KX_NS + $(time_runs kx_once)))
  CURL_NS=$((CURL_NS + $(time_runs curl_once)))
done

awk -v n="$TOTAL" -v k="$KX_NS" -v c="$CURL_NS" 'BEGIN {
  printf "runs each:        %d\n", n
  printf "kx setting list:  %8.2f ms per run\n", k / n / 1e6
  printf "curl, same call:  %8.2f ms per run\n", c / n / 1e6
  printf "ratio kx / curl:  %8.3f (target <= 1.15)\n", k / c
}'
