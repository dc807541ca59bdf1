#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run the
# demo. Idempotent; run as root. Nothing else is downloaded.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-webchannel-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-l10n-tools libgl-dev
  nlohmann-json3-dev libpugixml-dev libhpdf-dev zlib1g-dev libjpeg-dev libjpeg62-turbo-dev
  libsane-dev sane-utils libsane1 poppler-utils
  libcups2-dev cups printer-driver-cups-pdf libjs-jquery
  libx11-dev libxi-dev libxtst-dev
  xvfb xauth x11-utils libxtst6 xdotool imagemagick socat python3 nodejs
  fonts-dejavu-core procps openssl ccache
  libqt6sql6-sqlite qt6-translations-l10n minisign libsodium-dev libudev-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The end-to-end test's one npm package, exactly as the lock file pins it.
e2e="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e"
if [ -f "$e2e/package-lock.json" ] && [ ! -d "$e2e/node_modules/playwright-core" ]; then
  (cd "$e2e" && npm ci --no-audit --no-fund)
fi
