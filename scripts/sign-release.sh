#!/usr/bin/env bash
# Makes the signed release manifest of an installer, as the update requires:
# INSTALLER.manifest (version, channel, file name, size, SHA-256, publication
# time and expiry) and its minisign signature INSTALLER.manifest.minisig.
# Publish both beside the installer, renamed like it (Kalvetor_UI.sh.manifest,
# Kalvetor_UI.sh.manifest.minisig), and sign again before the manifest expires.
#
#   scripts/sign-release.sh --key SECRET_KEY --channel official|beta INSTALLER
#       [--file NAME]      name on the server (default Kalvetor_UI.sh)
#       [--version V]      default: the installer's own version
#       [--published TIME] default: now (any time `date -d` reads)
#       [--expires TIME]   default: 30 days after publication
#       [--test-build]     sign a program that trusts a test build's key too
#
# SECRET_KEY is a minisign secret key (minisign -G); minisign asks for its
# password when it has one. An installer whose program trusts any key but
# those of packaging/release-keys (a test build's) is refused unless
# --test-build is given: a release is built with -DKALVETOR_TEST_RELEASE_KEY=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0" >&2; exit 2; }
fail() { echo "sign-release: $*" >&2; exit 1; }
key= channel= file=Kalvetor_UI.sh version= published=now expires= installer= test_build=
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key=${2:?}; shift 2 ;;
    --channel) channel=${2:?}; shift 2 ;;
    --file) file=${2:?}; shift 2 ;;
    --version) version=${2:?}; shift 2 ;;
    --published) published=${2:?}; shift 2 ;;
    --expires) expires=${2:?}; shift 2 ;;
    --test-build) test_build=1; shift ;;
    -h|--help) usage ;;
    -*) echo "sign-release: unknown option $1" >&2; usage ;;
    *) [ -z "$installer" ] || usage; installer=$1; shift ;;
  esac
done
[ -n "$key" ] && [ -n "$installer" ] || usage
case "$channel" in official|beta) ;; *) echo "sign-release: --channel is official or beta" >&2; exit 2 ;; esac
[ -f "$installer" ] || fail "no installer $installer"
if [ -z "$version" ]; then
  version=$(sh "$installer" --version) || fail "$installer does not tell its version"
  version=${version##* }
fi
[[ "$version" =~ ^[0-9]{1,5}(\.[0-9]{1,5}){3}$ ]] || fail "bad version $version"
[[ "$file" =~ ^[A-Za-z0-9._-]+$ ]] || fail "bad file name $file"

if [ -z "$test_build" ]; then
  # The keys are in the program as their base64 text.
  payload=$(sed -n 's/^payload_line=\([0-9]*\)$/\1/p' "$installer" | head -n 1)
  [ -n "$payload" ] || fail "$installer is not a Kalvetor UI installer"
  trusted=$(tail -n +"$payload" "$installer" | gzip -dc | tar -xOf - lib/kalvetor-ui/Kalvetor_UI \
    | grep -aoE 'RW[A-Za-z0-9+/]{54}' | sort -u) || fail "no program in $installer"
  project=$(cat "$root"/packaging/release-keys/*.pub | grep -E '^RW' | sort -u)
  others=$(comm -23 <(echo "$trusted") <(echo "$project"))
  [ -z "$others" ] || fail "the program in $installer trusts keys that are not the project's: $others" \
    "(a test build; a release is built with -DKALVETOR_TEST_RELEASE_KEY=OFF)"
fi

utc() { date -u -d "$1" +%Y-%m-%dT%H:%M:%SZ; }
published=$(utc "$published")
expires=$(utc "${expires:-$published + 30 days}")
size=$(stat -L -c %s "$installer")
sha256=$(sha256sum "$installer" | cut -d' ' -f1)

manifest=$installer.manifest
printf '{"version": "%s", "channel": "%s", "file": "%s", "size": %s, "sha256": "%s", "published": "%s", "expires": "%s"}\n' \
  "$version" "$channel" "$file" "$size" "$sha256" "$published" "$expires" >"$manifest.new"
minisign -S -s "$key" -m "$manifest.new" -x "$manifest.minisig.new" \
  -t "Kalvetor UI $version $channel $file, expires $expires" >/dev/null
mv -f "$manifest.new" "$manifest"
mv -f "$manifest.minisig.new" "$manifest.minisig"
echo "$manifest: Kalvetor UI $version ($channel), $file, $size bytes, until $expires"
