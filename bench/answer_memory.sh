#!/usr/bin/env bash
# Peak memory of reading service answers: builds bench/answer_memory.cpp against a Release
# build and runs it under /usr/bin/time on generated answers, printing bytes per entry.
# Not a test: it measures.   bench/answer_memory.sh [trace]   ("trace": the trace part alone)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="$PWD/build-bench-answer"
PARENT=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && PARENT=/dev/shm
WORK="$(mktemp -d "$PARENT/kx-answer-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

echo "building Release libraries in $BUILD ..."
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j2 --target kx_plugin >/dev/null
"${CXX:-g++}" -std=c++20 -O2 -DNDEBUG -Isrc -I"$BUILD/generated" bench/answer_memory.cpp \
  "$BUILD/libkx_plugin.a" "$BUILD/libkx_host.a" "$BUILD/libkx_jsons.a" "$BUILD/libkx_profile.a" \
  "$BUILD/libkx_platform.a" \
  -lcurl -lssl -lcrypto -lyaml -o "$WORK/answer_memory"

# peak COMMAND FILE [trace]: prints "peak_kib seconds" and the run's own report on stderr
peak() {
  /usr/bin/time -f "%M %e" -o "$WORK/time" "$WORK/answer_memory" "$@" 2>"$WORK/err" >/dev/null || true
  head -c 300 "$WORK/err" | head -3 >&2
  cat "$WORK/time"
}

# {"data":[{},{},...]} with N entries
empties() { python3 -c "import sys; n=int(sys.argv[1]); sys.stdout.write('{\"data\":[' + ','.join(['{}']*n) + ']}')" "$1"; }

if [ "${1:-}" != trace ]; then
printf '%-34s %12s %10s %8s %14s\n' answer bytes peak_KiB seconds bytes/entry
for n in 0 100000 1000000 4000000; do
  empties "$n" >"$WORK/a.json"
  size=$(stat -c %s "$WORK/a.json")
  read -r kib secs < <(peak list "$WORK/a.json")
  if [ "$n" -gt 0 ]; then
    read -r base _ < <(empties 0 >"$WORK/z.json"; peak list "$WORK/z.json" 2>/dev/null)
    per=$(( (kib - base) * 1024 / n ))
  else
    per=-
  fi
  printf '%-34s %12d %10d %8s %14s\n' "profile list, $n x {}" "$size" "$kib" "$secs" "$per"
done

# ordinary entries: {"data":[{"id":..., "name":..., ...}, ...]} with N entries
entries() { python3 -c "
import sys
n = int(sys.argv[1])
e = '{\"id\":\"6f1c2a9e-1111-2222-3333-%012d\",\"name\":\"orders-%d\",\"request_host\":\"orders.example.test\",\"upstream_url\":\"https://10.0.0.7:8443/api\",\"created_at\":1500000000123}'
sys.stdout.write('{\"data\":[' + ','.join(e % (i, i) for i in range(n)) + ']}')" "$1"; }
for n in 1000 100000 300000; do
  entries "$n" >"$WORK/a.json"
  size=$(stat -c %s "$WORK/a.json")
  read -r kib secs < <(peak list "$WORK/a.json")
  printf '%-34s %12d %10d %8s %14s\n' "profile list, $n entries" "$size" "$kib" "$secs" "-"
done
fi

# A trace of a large answer must not hold the answer twice: the same 50 MB answer (entries
# with a secret member each) without and with the trace (CF_TRACE), for the re-indenting
# setting list, its JSON output, and profile list.
settings() { python3 -c "
import sys
n = int(sys.argv[1])
e = '{\"space\":\"7d8e9f0a-2b3c-4d5e-9f6a-%012d\",\"name\":\"limit-%d\",\"client_secret\":\"s-%d\",\"rate\":%d}'
sys.stdout.write('{\"data\":[' + ','.join(e % (i, i, i, i) for i in range(n)) + ']}')" "$1"; }
settings 500000 >"$WORK/big.json"
size=$(stat -c %s "$WORK/big.json")
printf '\n%-34s %12s %10s %8s\n' "answer of $size bytes" command peak_KiB seconds
for which in settingjson setting list; do
  for mode in "" trace; do
    read -r kib secs < <(peak "$which" "$WORK/big.json" $mode 2>/dev/null)
    printf '%-34s %12s %10d %8s\n' "${mode:-no trace}" "$which" "$kib" "$secs"
  done
done
