#!/usr/bin/env bash
# Start-up cost side by side, in one run: the static release kx with no group word (port
# check, six host calls, the usage), a Go net/rpc client making the same calls, and the floor,
# a static C program replaying kx's seven connections byte for byte and printing the same
# text. All three talk to the same fake host. Prints medians of the whole run and its parts.
#   bench/startup_speed.sh [N]        (default N=50; builds dist/ with scripts/release first
#                                      when it holds no binary)
# Not a test: it measures. Goals: kx at most 1.3 times the floor and 0.4 times the Go client.
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-50}"
# The Go of scripts/find-go, not an older one earlier on the PATH (stops here when none).
GO="$(scripts/find-go)"
PATH="$(dirname "$GO"):$PATH"
ROOT="$PWD"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

KX="$(ls "$ROOT"/dist/kx-*-linux64 2>/dev/null | head -1 || true)"
if [ -z "$KX" ]; then
  scripts/release
  KX="$(ls "$ROOT"/dist/kx-*-linux64 | head -1)"
fi
echo "kx: $KX"
export GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local
# The Go client is built as `go build` builds by default here (cgo on: the net package then
# links the C library dynamically); GO_CGO=0 builds it fully static instead.
export CGO_ENABLED="${GO_CGO:-1}"
(cd bench/startup && go build -o "$WORK/driver" ./driver && go build -o "$WORK/goclient" ./goclient)
"$WORK/driver" record -kx "$KX" -out "$WORK"
gcc -std=c11 -O2 -static -I"$WORK" bench/startup/floor.c -o "$WORK/floor"
"$WORK/driver" bench -n "$N" -kx "$KX" -go "$WORK/goclient" -floor "$WORK/floor"
