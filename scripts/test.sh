#!/usr/bin/env bash
# Sets everything up and runs every test: unit tests, simulator tests and the
# end-to-end tests of the real shell. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/build.sh"
cd "${KALVETOR_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "${KALVETOR_JOBS:-$(nproc)}" --timeout 600 "$@"
