#!/usr/bin/env bash
# The package files as they are handed out: none writable by anyone but its
# owner (the installer still executable), and each Debian package with its
# own summary line and extended description.
# Usage: package-files.sh PACKAGES_DIR
set -euo pipefail
packages=$(cd "${1:?usage: package-files.sh PACKAGES_DIR}" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

writable=$(find "$packages" -type f -perm /022)
[ -z "$writable" ] || fail "writable by group or others: $(ls -l $writable)"
for installer in "$packages"/Kalvetor_UI-*.sh "$packages"/next/Kalvetor_UI-*.sh; do
  [ -x "$installer" ] || fail "$installer is not executable"
done

summaries=()
for deb in "$packages"/kalvetor-ui_*.deb "$packages"/kalvetor-ui-tools_*.deb; do
  info=$(dpkg-deb -I "$deb")
  # " Description: <summary>" and its extended lines, each starting " ".
  summary=$(sed -n 's/^ Description: //p' <<<"$info")
  extended=$(sed -n '/^ Description: /,$p' <<<"$info" | sed -n '2,$p' | grep -c '^  ' || true)
  [ -n "$summary" ] || fail "$(basename "$deb") has no summary: $info"
  [ "$extended" -ge 2 ] || fail "$(basename "$deb") has no extended description: $info"
  summaries+=("$summary")
done
[ "${summaries[0]}" != "${summaries[1]}" ] || fail "both packages have the summary \"${summaries[0]}\""
printf '%s\n' "${summaries[@]}"
