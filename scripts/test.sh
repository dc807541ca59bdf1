#!/usr/bin/env bash
# Sets everything up and runs every test: unit tests, simulator tests and the
# end-to-end tests of the real shell. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi

build=${KALVETOR_BUILD_DIR:-$root/build}
jobs=${KALVETOR_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
