#!/usr/bin/env bash
# The Debian packages install with apt-get from their files, and the program
# started as its desktop entry starts it reports the packaged version. The
# installation happens in a throwaway view of this machine's root: an overlay
# mounted in a mount namespace of this test only, whose changes go to a
# temporary folder that is removed at the end; the machine itself is not
# touched. Needs root and overlay mounts; without them the test is skipped.
# Usage: deb-install.sh PACKAGES_DIR
set -euo pipefail
packages=$(cd "${1:?usage: deb-install.sh PACKAGES_DIR}" && pwd)
program=$(ls "$packages"/kalvetor-ui_*.deb)
tools=$(ls "$packages"/kalvetor-ui-tools_*.deb)
version=$(dpkg-deb -f "$program" Version)

if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: installing a package needs root and unshare"
  exit 77
fi
work=$(mktemp -d /tmp/kalvetor-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upper" "$work/work" "$work/root"
if ! unshare --mount --propagation private \
     mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$work/root" 2>/dev/null; then
  echo "skipped: this machine does not allow an overlay mount"
  exit 77
fi

# What depends on the libraries the program links: worked out, not listed by
# hand; the scanner library and Qt's translations, read at run time, are named.
depends=$(dpkg-deb -f "$program" Depends)
names=" $(sed 's/ ([^)]*)//g; s/,/ /g' <<<"$depends") "
for p in libqt6webenginecore6 libqt6webenginecore6-bin libqt6widgets6 libhpdf-2.3.0 libjpeg62-turbo libsane1 qt6-translations-l10n; do
  [[ "$names" == *" $p "* ]] || { echo "FAIL: Depends lacks $p: $depends"; exit 1; }
done

export program tools version work
unshare --mount --propagation private bash -euo pipefail -c '
  root=$work/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$root"
  mount --bind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mkdir -p "$root/tmp/debs"
  cp "$program" "$tools" "$root/tmp/debs/"
  in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

  debs=("/tmp/debs/$(basename "$program")" "/tmp/debs/$(basename "$tools")")
  # Every dependency is already on this machine: apt installs the two
  # packages and fetches nothing.
  planned=$(in_root apt-get install -s -q "${debs[@]}" | sed -n "s/^Inst \([^ ]*\).*/\1/p" | sort | tr "\n" " ")
  [ "$planned" = "kalvetor-ui kalvetor-ui-tools " ] \
    || { echo "FAIL: apt-get would install: $planned(missing from scripts/install-deps.sh?)"; exit 1; }
  in_root apt-get install -y -q -o Dpkg::Use-Pty=0 "${debs[@]}"
  status=$(in_root dpkg-query -W -f "\${Status} \${Version}" kalvetor-ui)
  [ "$status" = "install ok installed $version" ] || { echo "FAIL: kalvetor-ui is \"$status\""; exit 1; }

  entry=$root/usr/share/applications/kalvetor-ui.desktop
  exec_line=$(sed -n "s/^Exec=//p" "$entry")
  shown=$(in_root sh -c "$exec_line --version")
  [ "$shown" = "Kalvetor UI $version" ] || { echo "FAIL: \"$exec_line --version\" printed \"$shown\""; exit 1; }
  icon=$(sed -n "s/^Icon=//p" "$entry")
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "FAIL: no icon $icon"; exit 1; }
  [ -d "$root/usr/lib/kalvetor-ui/ui" ] || { echo "FAIL: no ui folder"; exit 1; }
  in_root kalvetor-printer-sim --help >/dev/null
  in_root kalvetor-fiscal --help >/dev/null

  in_root apt-get purge -y -q -o Dpkg::Use-Pty=0 kalvetor-ui kalvetor-ui-tools
  [ ! -e "$root/usr/lib/kalvetor-ui" ] && [ ! -e "$root/usr/bin/Kalvetor_UI" ] \
    || { echo "FAIL: files left after purge"; exit 1; }
'
echo "kalvetor-ui $version: installed with apt-get, started from its desktop entry, purged"
