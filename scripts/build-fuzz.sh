#!/usr/bin/env bash
# Configures and builds the fuzz targets: the project's libraries and the
# targets only, compiled by clang with libFuzzer, ASan and UBSan.
# Usage: scripts/build-fuzz.sh [BUILD_DIR]   (default build/fuzzing)
# KALVETOR_JOBS overrides the number of jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/fuzzing}
jobs=${KALVETOR_JOBS:-$(nproc)}

# A debug configuration keeps every assertion (Qt's bounds checks included);
# -O1 with line tables only compiles faster and still names every frame.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKALVETOR_FUZZ=ON -DKALVETOR_BUILD_TESTS=OFF -DKALVETOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kalvetor-fuzzers
