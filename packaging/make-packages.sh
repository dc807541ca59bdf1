#!/usr/bin/env bash
# Makes the packages of a built tree in BUILD_DIR/packages: the Debian
# packages and the self-extracting installer of this version, each with its
# SHA-256 file, and in BUILD_DIR/packages/next the installer of the next
# build number (the same program, reporting the next version), which the
# update's tests and the demo update to.
# Usage: packaging/make-packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: make-packages.sh BUILD_DIR}" && pwd)
out=$build/packages
log=$build/packages.log
cd "$build"

rm -rf "$out"
cpack --config CPackConfig.cmake -B "$out" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }

# The next version: this version's files with the next program in place.
next=$("$build/next/Kalvetor_UI" --version)
next=${next##* }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" --strip >>"$log" 2>&1
cp "$build/next/Kalvetor_UI" "$stage/lib/kalvetor-ui/Kalvetor_UI"
strip "$stage/lib/kalvetor-ui/Kalvetor_UI"
cpack --config CPackConfig.cmake -G STGZ -B "$out/next" -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D "CPACK_INSTALLED_DIRECTORIES=$stage;." -D "CPACK_PACKAGE_VERSION=$next" \
  -D "CPACK_PACKAGE_FILE_NAME=Kalvetor_UI-$next" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages" "$out/next/_CPack_Packages"
ls "$out"/*.deb "$out"/*.sh "$out"/next/*.sh
