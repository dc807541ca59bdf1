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
#
# SECRET_KEY is a minisign secret key (minisign -G); minisign asks for its
# password when it has one.
set -euo pipefail
usage() { sed -n '2,15p' "$0" >&2; exit 2; }
key= channel= file=Kalvetor_UI.sh version= published=now expires= installer=
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key=${2:?}; shift 2 ;;
    --channel) channel=${2:?}; shift 2 ;;
    --file) file=${2:?}; shift 2 ;;
    --version) version=${2:?}; shift 2 ;;
    --published) published=${2:?}; shift 2 ;;
    --expires) expires=${2:?}; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "sign-release: unknown option $1" >&2; usage ;;
    *) [ -z "$installer" ] || usage; installer=$1; shift ;;
  esac
done
[ -n "$key" ] && [ -n "$installer" ] || usage
case "$channel" in official|beta) ;; *) echo "sign-release: --channel is official or beta" >&2; exit 2 ;; esac
[ -f "$installer" ] || { echo "sign-release: no installer $installer" >&2; exit 1; }
if [ -z "$version" ]; then
  version=$(sh "$installer" --version) || { echo "sign-release: $installer does not tell its version" >&2; exit 1; }
  version=${version##* }
fi
[[ "$version" =~ ^[0-9]{1,5}(\.[0-9]{1,5}){3}$ ]] || { echo "sign-release: bad version $version" >&2; exit 1; }
[[ "$file" =~ ^[A-Za-z0-9._-]+$ ]] || { echo "sign-release: bad file name $file" >&2; exit 1; }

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
