#!/usr/bin/env bash
# `cf kx setting list` under the real cf CLI (logged in by cf itself against the fake
# foundation of tests/realhost), beside a Go plug-in built with cf's own plugin package that
# makes the same calls (bench/cfplugins/kxgo) and a plug-in that does nothing (the floor), in
# alternating rounds; once with the system's trust (/etc/ssl/certs, the test CA added in a
# private copy mounted over it for this run only) and once with SSL_CERT_FILE naming one
# certificate. Prints each one's median, the shares above the floor and their ratio.
#   bench/cf_speed.sh [KX_BINARY] [ROUNDS]
# KX_BINARY: default the static dist/kx-VERSION-linux64 when scripts/release has made it, else
# build/kx (the dev preset). ROUNDS: default 40. Needs root (the mount) and the cf CLI's
# source (scripts/find-cf --source). Not a test: it measures.
# Goal: kx's share above the floor at most 0.35 times the Go plug-in's, and at most 10 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
GO="$(scripts/find-go)"
PATH="$(dirname "$GO"):$PATH"
VERSION="$(sed -n 's/^project(kx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
KX="${1:-}"
if [ -z "$KX" ]; then
  KX="$ROOT/dist/kx-$VERSION-linux64"
  [ -x "$KX" ] || KX="$ROOT/build/kx"
fi
[ -x "$KX" ] || { echo "cf_speed: no kx binary at $KX (cmake --preset dev && cmake --build --preset dev)" >&2; exit 1; }
KX="$(cd "$(dirname "$KX")" && pwd)/$(basename "$KX")"
ROUNDS="${2:-40}"
[ "$(id -u)" -eq 0 ] || { echo "cf_speed: run as root: the system's trust is given the test CA in a private mount" >&2; exit 1; }

{ read -r CF; read -r CF_SRC; } < <(scripts/find-cf --source)
[ -n "${CF_SRC:-}" ] || exit 1
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The Go plug-ins build against the plugin package of the CLI's own source.
cp -r bench/cfplugins/kxgo bench/cfplugins/nothing "$WORK/"
cat >"$WORK/go.mod" <<MOD
module kxbenchplugins

go 1.19

require code.cloudfoundry.org/cli/v8 v8.0.0

replace code.cloudfoundry.org/cli/v8 => $CF_SRC
MOD
(cd "$WORK" && GOFLAGS=-mod=mod GOTOOLCHAIN=local go build -o "$WORK/bin/kxgo" ./kxgo &&
  GOFLAGS=-mod=mod GOTOOLCHAIN=local go build -o "$WORK/bin/nothing" ./nothing)

echo "cf: $("$CF" version); kx: $KX"
cd bench/cfspeed
# A mount namespace of its own, so that the copy of /etc/ssl/certs is seen by this run only.
unshare -m --propagation private env CF_BINARY="$CF" KX_BINARY="$KX" \
  KX_BENCH_CF_PLUGINS="$WORK/bin" KX_BENCH_ROUNDS="$ROUNDS" KX_BENCH_OWN_MOUNTS=1 \
  GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local \
  go test -count=1 -timeout 60m -run TestCfSpeed -v . | grep -v '^\(=== RUN\|--- PASS\|PASS\|ok \)'
