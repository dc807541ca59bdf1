#!/usr/bin/env bash
# The self-extracting installer as a user (and the update) runs it: a silent
# installation into a prefix; an installation cut off just before its swap
# leaves the installed program whole and working; a damaged installer
# changes nothing; the next version waits for the running program to end,
# is swapped in, clears what the cut-off one left, and starts the program
# again with the arguments given.
# Usage: installer.sh PACKAGES_DIR
set -euo pipefail
packages=$(cd "${1:?usage: installer.sh PACKAGES_DIR}" && pwd)
this=$(ls "$packages"/Kalvetor_UI-*.sh)
next=$(ls "$packages"/next/Kalvetor_UI-*.sh)
v1=$(sh "$this" --version)
v2=$(sh "$next" --version)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# until SECONDS CONDITION...: true once the condition holds.
until_true() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
trees() { find "$lib" -mindepth 1 -maxdepth 1 -name '[0-9]*-*' -type d | wc -l; }
two_trees() { [ "$(trees)" -eq 2 ]; }

prefix="$work/pre fix"   # a prefix with a space
lib="$prefix/lib/kalvetor-ui"

# A silent installation.
sh "$this" --silent --prefix "$prefix" 2>"$work/first.log" || fail "the installation failed: $(cat "$work/first.log")"
[ "$("$prefix/bin/Kalvetor_UI" --version)" = "$v1" ] || fail "installed program is not $v1"
tree1=$(readlink "$lib/current")
[ -d "$lib/$tree1/ui" ] || fail "no ui folder in $lib/$tree1"
"$prefix/bin/kalvetor-printer-sim" --help >/dev/null || fail "the printer simulator does not start"
grep -qxF "Exec=\"$prefix/bin/Kalvetor_UI\"" "$prefix/share/applications/kalvetor-ui.desktop" \
  || fail "the desktop entry does not start $prefix/bin/Kalvetor_UI"
icon=$(sed -n 's/^Icon=//p' "$prefix/share/applications/kalvetor-ui.desktop")
[ -f "$icon" ] || fail "the desktop entry's icon $icon is missing"

# Cut off after unpacking, while it waits for the program to end.
sleep 300 & pids+=($!)
sh "$next" --silent --prefix "$prefix" --wait-pid "${pids[-1]}" 2>"$work/cut.log" &
cut=$!
until_true 60 two_trees || fail "the next version was not unpacked: $(cat "$work/cut.log")"
{ kill -9 "$cut" && wait "$cut"; } 2>/dev/null || true
[ "$(readlink "$lib/current")" = "$tree1" ] || fail "a cut-off installation swapped the program"
[ "$("$prefix/bin/Kalvetor_UI" --version)" = "$v1" ] || fail "the program does not work after a cut-off installation"

# A damaged installer is refused before it changes anything.
head -c $(($(stat -c %s "$next") * 2 / 3)) "$next" >"$work/damaged.sh"
if sh "$work/damaged.sh" --silent --prefix "$prefix" 2>"$work/damaged.log"; then fail "a damaged installer installed"; fi
grep -q 'uszkodzony lub niekompletny' "$work/damaged.log" || fail "the damaged installer did not say why: $(cat "$work/damaged.log")"
[ "$("$prefix/bin/Kalvetor_UI" --version)" = "$v1" ] || fail "a damaged installer changed the program"

# The next version: swapped only once the running program has ended, then
# started again with the arguments after "--".
sleep 300 & running=$!
pids+=($running)
sh "$next" --silent --prefix "$prefix" --wait-pid "$running" --log "$work/update.log" --restart -- --version &
installer=$!
until_true 60 two_trees || fail "the next version was not unpacked: $(cat "$work/update.log")"
sleep 0.5
[ "$(readlink "$lib/current")" = "$tree1" ] || fail "swapped while the program still ran"
kill "$running"
wait "$installer" || fail "the update's installation failed: $(cat "$work/update.log")"
tree2=$(readlink "$lib/current")
[[ "$tree2" == "${v2##* }-"* ]] || fail "current is $tree2, not the next version"
[ "$(trees)" -eq 1 ] || fail "old trees left: $(ls -a "$lib")"
[ -z "$(find "$lib" -maxdepth 1 -name '.staging-*')" ] || fail "unpacking leftovers remain: $(ls -a "$lib")"
until_true 30 grep -qxF "$v2" "$work/update.log" || fail "the program was not started again: $(cat "$work/update.log")"
grep -q 'uruchomiono ponownie' "$work/update.log" || fail "the restart is not in the log"
echo "installed $v1, survived a cut-off installation and a damaged installer, updated to $v2 and restarted"
