#!/usr/bin/env bash
# Runs fuzz targets built by scripts/build-fuzz.sh, one after another.
# Usage: fuzz/run.sh [--build DIR] [--seconds N] [--runs N] TARGET...
#        fuzz/run.sh --list
# A run ends after N seconds or N inputs, whichever comes first.
#
# Each target starts from its seed corpora (below, in the source tree, read
# only) and from its working corpus in DIR/corpus/TARGET, where it keeps the
# inputs it found new paths with, so a later run goes on from there. A
# finding (crash, sanitizer report, time-out, leak, memory blow-up) ends the
# run with a failure and leaves the input in DIR/findings/TARGET/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzzing
limit=()

# The seed folders of each target.
seeds() {
  case "$1" in
    sales-document) echo "$root/tests/corpus/sales-document $root/tools/fiscal-cli/examples" ;;
    thermal-answers | posnet-answers | novitus-answers | settings-file | json-components | ui-arguments)
      echo "$root/tests/corpus/$1" ;;
    *) return 1 ;;
  esac
}
targets="sales-document thermal-answers posnet-answers novitus-answers settings-file json-components ui-arguments"

args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) limit+=(-max_total_time="$2"); shift 2 ;;
    --runs) limit+=(-runs="$2"); shift 2 ;;
    --list) echo "$targets"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ ${#args[@]} -eq 0 ] || [ ${#limit[@]} -eq 0 ]; then
  sed -n '3,5p' "$0" >&2
  exit 2
fi

for target in "${args[@]}"; do
  folders=$(seeds "$target") || { echo "unknown target $target (known: $targets)" >&2; exit 2; }
  binary=$build/bin/fuzz-$target
  [ -x "$binary" ] || { echo "$binary missing: run scripts/build-fuzz.sh" >&2; exit 2; }
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  existing=()
  for f in $folders; do [ -d "$f" ] && existing+=("$f"); done
  dict=()
  [ -f "$root/fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")
  echo "== $target: ${limit[*]}"
  # Time-outs above 10 s and memory above 2 GB are findings; the leak check
  # reports allocations no one freed. Short allocation stacks and a small
  # quarantine make the targets several times faster; replay a finding
  # without them for the full report.
  ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2:quarantine_size_mb=16:max_malloc_fill_size=0} \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
    "$binary" "${limit[@]}" "${dict[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${existing[@]}"
done
