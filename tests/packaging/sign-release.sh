#!/usr/bin/env bash
# The release signing script on this build's installer: it refuses to sign a
# program that trusts the test build's key unless told it is a test build,
# and its manifest names the installer's version, size and SHA-256 under a
# signature minisign verifies with the test key.
# Usage: sign-release.sh PACKAGES_DIR TEST_KEY_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:?usage: sign-release.sh PACKAGES_DIR TEST_KEY_DIR}" && pwd)
keys=${2:?usage: sign-release.sh PACKAGES_DIR TEST_KEY_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(ls "$packages"/Kalvetor_UI-*.sh)" "$work/Kalvetor_UI.sh"
sign() { bash "$root/scripts/sign-release.sh" --key "$keys/test.key" --channel beta "$@" "$work/Kalvetor_UI.sh"; }

if sign 2>"$work/refused.log"; then fail "a test build was signed as a release"; fi
grep -q "trusts keys that are not the project's" "$work/refused.log" || fail "no reason given: $(cat "$work/refused.log")"
[ ! -e "$work/Kalvetor_UI.sh.manifest" ] || fail "a refused signing left a manifest"

sign --test-build --expires '2030-01-02 03:04:05Z' >/dev/null
minisign -Vq -p "$keys/test.pub" -m "$work/Kalvetor_UI.sh.manifest" || fail "the signature does not verify"
python3 - "$work/Kalvetor_UI.sh" "$(sh "$work/Kalvetor_UI.sh" --version)" <<'PY'
import hashlib, json, os, sys
installer, version = sys.argv[1], sys.argv[2].split()[-1]
m = json.load(open(installer + ".manifest"))
data = open(installer, "rb").read()
want = {"version": version, "channel": "beta", "file": "Kalvetor_UI.sh", "size": len(data),
        "sha256": hashlib.sha256(data).hexdigest(), "expires": "2030-01-02T03:04:05Z"}
wrong = {k: (m.get(k), v) for k, v in want.items() if m.get(k) != v}
assert not wrong and m["published"] <= m["expires"], wrong or m
PY
echo "signed $(cat "$work/Kalvetor_UI.sh.manifest")"
