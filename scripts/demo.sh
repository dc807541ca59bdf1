#!/usr/bin/env bash
# Runs the shell on the local demo of the cloud service (demo/), served on
# 127.0.0.1. With a display the window stays until it is closed; without one
# the shell runs on a private X server for a few seconds and leaves a
# screenshot in demo-out/.
#   scripts/demo.sh [seconds-without-display]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin/Kalvetor_UI"
out="$root/demo-out"
seconds="${1:-12}"

if [ ! -x "$bin" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
  cmake --build "$root/build" -j2 --target Kalvetor_UI
fi
mkdir -p "$out/data"

python3 "$root/demo/server.py" 0 >"$out/port" 2>"$out/server.log" &
server=$!
shell=""
xvfb=""
cleanup() {
  [ -n "$shell" ] && kill "$shell" 2>/dev/null && wait "$shell" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$out/port" ] && break; sleep 0.1; done
port="$(head -1 "$out/port")"
[ -n "$port" ] || { echo "demo: the demo server did not start" >&2; exit 1; }

args=(--data-dir "$out/data" --domain 127.0.0.1 --service-url "http://127.0.0.1:$port/login" --trace)
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_CONFIG_HOME="$out/config"

if [ -n "${DISPLAY:-}" ]; then
  echo "demo: service on http://127.0.0.1:$port/login; close the window to end"
  "$bin" "${args[@]}"
  exit 0
fi

# No display: a private X server, the shell for a while, then a screenshot.
# The last page is set to the sales page, so the shell opens it at start.
python3 - "$out/data/settings.json" "http://127.0.0.1:$port/app.html" <<'PY'
import json, os, sys
path, page = sys.argv[1], sys.argv[2]
tree = json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}
tree.setdefault("ui", {})["location"] = page
json.dump(tree, open(path, "w", encoding="utf-8"), indent=2, ensure_ascii=False)
PY
exec 3< <(Xvfb -displayfd 1 -screen 0 1366x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 10 display <&3 || { echo "demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
"$bin" "${args[@]}" 2>"$out/shell.log" &
shell=$!
sleep "$seconds"
import -window root "$out/screenshot.png"
echo "demo: screenshot in $out/screenshot.png, shell log in $out/shell.log"
