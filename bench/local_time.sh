#!/usr/bin/env bash
# Times the local time of 100,000 table rows through the platform room against tzset and
# localtime_r for every row, with TZ unset (the zone file) and set. Not a test: it measures.
set -euo pipefail
cd "$(dirname "$0")/.."
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"${CXX:-g++}" -std=c++20 -O2 -Isrc bench/local_time_bench.cpp src/platform/local_time_posix.cpp -o "$WORK/local_time"
for run in 1 2 3; do
  echo "TZ unset:          $(env -u TZ "$WORK/local_time")"
  echo "TZ=Europe/Berlin:  $(TZ=Europe/Berlin "$WORK/local_time")"
done
