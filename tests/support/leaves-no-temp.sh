#!/bin/sh
# Usage: leaves-no-temp.sh PROGRAM [ARGUMENT...]
# Runs the program with a temporary folder of its own (TMPDIR) and fails
# when it fails or leaves anything behind there. Qt's runtime folder, which
# a program without XDG_RUNTIME_DIR makes there, goes elsewhere.
t=$(mktemp -d) || exit 1
r=$(mktemp -d) || exit 1
chmod 700 "$r"
TMPDIR=$t XDG_RUNTIME_DIR=$r "$@" >/dev/null
rc=$?
left=$(ls -A "$t")
rm -rf "$t" "$r"
if [ "$rc" -ne 0 ] || [ -n "$left" ]; then
  echo "exit $rc; left in the temporary folder: ${left:-nothing}"
  exit 1
fi
