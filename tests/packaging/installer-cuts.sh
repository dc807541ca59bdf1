#!/usr/bin/env bash
# The self-extracting installer cut short, as a broken copy or download
# leaves it: cut at every line boundary of its script and at bytes sampled
# over the script and the archive, it exits non-zero, and the installation
# it would replace stays current and whole. (A file of the first line alone,
# "#!/bin/sh", holds no command at all: any shell runs it as success, so the
# cuts start after it.)
# Usage: installer-cuts.sh PACKAGES_DIR
set -euo pipefail
packages=$(cd "${1:?usage: installer-cuts.sh PACKAGES_DIR}" && pwd)
this=$(ls "$packages"/Kalvetor_UI-*.sh)
next=$(ls "$packages"/next/Kalvetor_UI-*.sh)
v1=$(sh "$this" --version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$work/prefix
lib=$prefix/lib/kalvetor-ui
sh "$this" --silent --prefix "$prefix" 2>"$work/first.log" || fail "the installation failed: $(cat "$work/first.log")"
tree=$(readlink "$lib/current")

# The next version's installer cut after Bytes bytes; What names the cut.
try_cut() {
  local bytes=$1 what=$2 status=0
  head -c "$bytes" "$next" >"$work/cut.sh"
  sh "$work/cut.sh" --silent --prefix "$prefix" >"$work/cut.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$what: exited 0: $(cat "$work/cut.log")"
  [ "$(readlink "$lib/current")" = "$tree" ] || fail "$what: the installation was swapped"
  [ -x "$prefix/bin/Kalvetor_UI" ] || fail "$what: the program is gone"
}

size=$(stat -c %s "$next")
script_lines=$(($(sed -n 's/^payload_line=\([0-9]*\)$/\1/p' "$next" | head -1) - 1))
[ "$script_lines" -gt 100 ] || fail "no script length in $next"
script_bytes=$(head -n "$script_lines" "$next" | wc -c)
first_line=$(head -n 1 "$next" | wc -c)

for lines in $(seq 2 "$script_lines"); do
  try_cut "$(head -n "$lines" "$next" | wc -c)" "cut after line $lines"
done
# Bytes: 40 over the script, 12 over the archive, and its last byte.
samples=()
for i in $(seq 0 39); do samples+=($((first_line + 1 + i * (script_bytes - first_line) / 40))); done
for i in $(seq 0 11); do samples+=($((script_bytes + 1 + i * (size - script_bytes) / 12))); done
samples+=($((size - 1)))
for bytes in "${samples[@]}"; do
  try_cut "$bytes" "cut after byte $bytes of $size"
done

[ "$("$prefix/bin/Kalvetor_UI" --version)" = "$v1" ] || fail "the installed program does not work after the cuts"
[ -z "$(find "$lib" -maxdepth 1 -name '.staging-*')" ] || fail "unpacking leftovers: $(ls -a "$lib")"
# The whole file still installs.
sh "$next" --silent --prefix "$prefix" 2>"$work/next.log" || fail "the whole installer failed: $(cat "$work/next.log")"
[ "$("$prefix/bin/Kalvetor_UI" --version)" = "$(sh "$next" --version)" ] || fail "the whole installer did not install"
echo "$((script_lines - 1)) line cuts and ${#samples[@]} byte cuts of $(basename "$next") refused; $v1 stayed installed"
