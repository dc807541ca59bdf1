#!/usr/bin/env bash
# The long fuzz runs: each target (all without arguments) for 10^6 inputs
# or 30 minutes, whichever comes first, one after another. libFuzzer's
# final figures of each run go to build/fuzzing/long-run.log.
# Usage: fuzz/long-run.sh [--runs N] [--seconds N] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzzing
runs=1000000
seconds=1800
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<<"$(bash "$root/fuzz/run.sh" --list)"

bash "$root/scripts/build-fuzz.sh" "$build"
log=$build/long-run.log
for target in "${targets[@]}"; do
  out=$build/long-run-$target.out
  started=$(date +%s)
  status=0
  bash "$root/fuzz/run.sh" --build "$build" --runs "$runs" --seconds "$seconds" "$target" >"$out" 2>&1 || status=$?
  {
    echo "$(date -Is) $target: exit $status after $(($(date +%s) - started)) s"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$out" || true
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$out" || true
  } | tee -a "$log"
done
