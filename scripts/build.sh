#!/usr/bin/env bash
# Installs the Debian packages (when run as root), configures and builds.
# Usage: scripts/build.sh [target...]   (no target: everything)
# KALVETOR_BUILD_DIR and KALVETOR_JOBS override the build folder and the jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi

build=${KALVETOR_BUILD_DIR:-$root/build}
jobs=${KALVETOR_JOBS:-$(nproc)}
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" "${targets[@]}"
