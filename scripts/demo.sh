#!/usr/bin/env bash
# Runs the shell on the local demo of the cloud service (demo/) with a
# simulated Thermal fiscal printer; everything stays on 127.0.0.1.
#
#   scripts/demo.sh [--autorun receipt|invoice|scan|none] [--seconds N]
#                   [--port N] [--printer-port N] [--headless] [--no-build]
#
# With a display the window stays until it is closed. Without one (or with
# --headless) the shell runs on a private X server: the sales page prints a
# sample receipt by itself (--autorun, default receipt; scan pairs a
# simulated barcode scanner and scans two products first), a screenshot is
# taken, and the script ends within --seconds (default 120); its exit status
# says whether the document was printed. --no-build runs what is built.
# Files of the run: build/demo-run/ (screenshot.png, paper.txt, logs, data/).
#
# With a display, the shell runs installed from its self-extracting installer
# (build/demo-run/prefix), and the page's update buttons update it to the
# next build number from a local HTTPS server with a CA of the demo's own,
# its release signed with the build's test key (files of the update:
# build/demo-run/update/); the updated shell starts
# again and the script ends when it is closed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KALVETOR_BUILD_DIR:-$root/build}
run=${KALVETOR_DEMO_RUN_DIR:-$build/demo-run}

autorun=""
seconds=120
web_port=0
printer_port=0
headless=${KALVETOR_DEMO_HEADLESS:-}
build_first=1
while [ $# -gt 0 ]; do
  case "$1" in
    --autorun) autorun=${2:?}; shift 2 ;;
    --seconds) seconds=${2:?}; shift 2 ;;
    --port) web_port=${2:?}; shift 2 ;;
    --printer-port) printer_port=${2:?}; shift 2 ;;
    --headless) headless=1; shift ;;
    --no-build) build_first=""; shift ;;
    # The comment block at the top, whole, however long it grows.
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "demo: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$autorun" in ''|receipt|invoice|scan|none) ;; *) echo "demo: --autorun takes receipt, invoice, scan or none" >&2; exit 2 ;; esac

# Without a display: build first, then run this script again on a private X
# server that xvfb-run removes when the script ends.
if [ -z "${KALVETOR_DEMO_UNDER_XVFB:-}" ]; then
  if [ -n "$build_first" ]; then
    bash "$root/scripts/build.sh" Kalvetor_UI kalvetor-printer-sim kalvetor-keyboard-sim
    # The installers the demo installs from and updates to.
    if [ -z "$headless" ] && [ -n "${DISPLAY:-}" ]; then
      bash "$root/scripts/build.sh" Kalvetor_UI_next kalvetor-fiscal
      bash "$root/packaging/make-packages.sh" "$build" >/dev/null
    fi
  fi
  if [ -n "$headless" ] || [ -z "${DISPLAY:-}" ]; then
    exec env KALVETOR_DEMO_UNDER_XVFB=1 KALVETOR_DEMO_HEADLESS=1 \
      xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" bash "$0" \
      --autorun "${autorun:-receipt}" --seconds "$seconds" --port "$web_port" --printer-port "$printer_port"
  fi
fi
[ -n "$headless" ] && autorun=${autorun:-receipt}
[ "$autorun" = none ] && autorun=""

mkdir -p "$run/data"
rm -f "$run/screenshot.png" "$run"/*.log "$run/printer.out" "$run/web.out"
: >"$run/paper.txt"

pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS PID COMMAND...: true once COMMAND succeeds; false after
# SECONDS or as soon as PID (if not empty) has ended.
wait_until() {
  local deadline=$((SECONDS + $1)) pid=$2
  shift 2
  while [ $SECONDS -lt $deadline ]; do
    "$@" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.2
  done
  return 1
}

# wait_for FILE PATTERN SECONDS [PID]: true once FILE holds a line matching
# PATTERN; false after SECONDS or as soon as PID has ended.
wait_for() {
  wait_until "$3" "${4:-}" grep -qs -- "$2" "$1"
}

# The paired scanner is heard only once the pairing dialog has closed and
# the shell listens to it again; codes typed before that are the keyboard's.
listening_after_pairing() {
  sed -n '/call: closeDevicePairForm/,$p' "$run/shell.log" | grep -q 'devices: BarcodeScanner=.* listening'
}

# The update's side of the demo: installs this version into $run/prefix,
# starts the HTTPS server with the next version's installer and a CA of the
# demo's own, and points the shell at both; shell_bin becomes the installed
# program and update_log the log its update's installer writes.
start_update_server() {
  local up=$run/update
  rm -rf "$up"
  mkdir -p "$up"
  bash "$root/tools/update-server/make-test-ca.sh" "$up/ca" "Kalvetor UI demo CA"
  sh "$(ls "$build"/packages/Kalvetor_UI-*.sh)" --silent --prefix "$run/prefix" 2>"$up/install.log" \
    || { echo "demo: the installer failed (see $up/install.log)" >&2; exit 1; }
  # The next version, published with a manifest signed by the key this build
  # trusts (made when the build was configured).
  mkdir -p "$up/release"
  cp "$(ls "$build"/packages/next/Kalvetor_UI-*.sh)" "$up/release/Kalvetor_UI.sh"
  bash "$root/scripts/sign-release.sh" --test-build --key "$build/release-test-key/test.key" --channel official \
    "$up/release/Kalvetor_UI.sh" >/dev/null
  python3 "$root/tools/update-server/update_server.py" --cert "$up/ca/server.pem" --key "$up/ca/server.key" \
    --official "$up/release/Kalvetor_UI.sh" --rate 400000 >"$up/server.out" 2>"$up/server.log" &
  pids+=($!)
  wait_for "$up/server.out" '^ready' 20 "${pids[-1]}" || { echo "demo: the update server did not start (see $up/server.log)" >&2; exit 1; }
  local host=127.0.0.1:$(sed -n 's/^port //p' "$up/server.out")
  python3 - "$run/data/settings.json" "$host" <<'PY'
import json, os, sys
path, host = sys.argv[1:]
tree = json.load(open(path, encoding="utf-8"))
tree.setdefault("update", {})["host"] = host
with open(path + ".tmp", "w", encoding="utf-8") as f:
    json.dump(tree, f, indent=2, ensure_ascii=False)
os.replace(path + ".tmp", path)
PY
  # The download folder stays among the demo's files.
  export KALVETOR_UPDATE_CA=$up/ca/ca.pem XDG_DATA_HOME=$up/data
  update_log=$up/data/tolvaren/KalvetorUI/download/setup_3000.log
  shell_bin=$run/prefix/bin/Kalvetor_UI
  echo "demo: shell installed in $run/prefix; update server https://$host with $(basename "$(ls "$build"/packages/next/Kalvetor_UI-*.sh)")"
}

"$build/bin/kalvetor-printer-sim" --tcp "127.0.0.1:$printer_port" --paper "$run/paper.txt" \
  >"$run/printer.out" 2>"$run/printer.log" &
pids+=($!)
wait_for "$run/printer.out" '^ready' 60 "${pids[-1]}" || { echo "demo: the printer simulator did not start (see $run/printer.log)" >&2; exit 1; }
printer="$(sed -n 's/^tcp //p' "$run/printer.out" | head -1)"

python3 "$root/demo/server.py" "$web_port" >"$run/web.out" 2>"$run/web.log" &
pids+=($!)
wait_for "$run/web.out" '^[0-9]' 60 "${pids[-1]}" || { echo "demo: the demo server did not start (see $run/web.log)" >&2; exit 1; }
base="http://127.0.0.1:$(head -1 "$run/web.out")"

# The printer settings, the first page (the login page, or the sales page
# that prints by itself) and, without a display, the window on the whole
# screen.
start="$base/login"
[ -n "$autorun" ] && start="$base/app.html?autorun=$autorun"
python3 - "$run/data/settings.json" "$printer" "$start" "$headless" <<'PY'
import json, os, sys
path, printer, start, headless = sys.argv[1:]
tree = {}
if os.path.exists(path):
    try:
        tree = json.load(open(path, encoding="utf-8"))
    except ValueError:
        tree = {}
tree.setdefault("fiscal", {}).update(protocol="Thermal", port=printer)
tree.setdefault("ui", {})["location"] = start
if headless:  # the whole private screen, for the screenshot
    tree["form"] = {"left": 0, "top": 0, "width": 1366, "height": 768, "windowState": 0}
tmp = path + ".tmp"
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(tree, f, indent=2, ensure_ascii=False)
os.replace(tmp, path)
PY

# Scanning goes to SANE's test backend through a configuration folder of the
# run: two virtual scanners with colour A4 pages at 300 dpi.
export SANE_CONFIG_DIR="$(python3 "$root/demo/sane_config.py" "$run/sane")"
export XDG_CONFIG_HOME="$run/config"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
args=(--data-dir "$run/data" --domain 127.0.0.1 --service-url "$base/login" --trace)
echo "demo: service $base, printer simulator $printer (Thermal), paper roll $run/paper.txt, scanners: SANE test backend ($SANE_CONFIG_DIR)"
echo "demo: a barcode scanner without hardware: $build/bin/kalvetor-keyboard-sim x11 czytnik 5901234123457"

if [ -z "$headless" ]; then
  shell_bin=$build/bin/Kalvetor_UI
  update_log=/dev/null
  if compgen -G "$build/packages/next/Kalvetor_UI-*.sh" >/dev/null && [ -f "$build/release-test-key/test.key" ]; then
    start_update_server
  else
    echo "demo: no installers in $build/packages (packaging/make-packages.sh) or no test release key (KALVETOR_TEST_RELEASE_KEY): the update buttons have no server"
  fi
  echo "demo: close the window to end"
  "$shell_bin" "${args[@]}" 2> >(tee "$run/shell.log" >&2) &
  pids+=($!)
  wait "${pids[-1]}" || true
  # An update ends the shell, and its installer swaps the program and starts
  # it again (its lines go to the installer's log): the demo lasts until the
  # last shell is closed.
  restarts=0
  while [ "$(cat "$run/shell.log" "$update_log" 2>/dev/null | grep -c 'update: installer started')" -gt $restarts ]; do
    restarts=$((restarts + 1))
    deadline=$((SECONDS + 120))
    until [ "$(cat "$update_log" 2>/dev/null | grep -c 'uruchomiono ponownie')" -ge $restarts ]; do
      [ $SECONDS -lt $deadline ] || { echo "demo: the update's installer did not start the shell again (see $update_log)" >&2; exit 1; }
      sleep 1
    done
    restarted=$(sed -n 's/.*uruchomiono ponownie Kalvetor UI (PID \([0-9]*\)).*/\1/p' "$update_log" | tail -1)
    echo "demo: updated; the shell runs again (PID $restarted), close its window to end"
    while kill -0 "$restarted" 2>/dev/null; do sleep 1; done
  done
  exit 0
fi

export QT_QPA_PLATFORM=xcb
"$build/bin/Kalvetor_UI" "${args[@]}" --auto-answer yes 2>"$run/shell.log" &
shell=$!
pids+=($shell)
deadline=$((SECONDS + seconds))
status=0
if ! wait_for "$run/shell.log" '\[demo\] Strona gotowa' "$seconds" "$shell"; then
  echo "demo: the sales page did not come up (see $run/shell.log)" >&2
  status=1
elif [ -n "$autorun" ]; then
  if [ "$autorun" = scan ]; then
    # The page asks to pair; the simulated scanner types a code for the
    # pairing, then the codes of two products of the catalogue.
    scanner=("$build/bin/kalvetor-keyboard-sim" x11 czytnik)
    if ! wait_for "$run/shell.log" '\[demo\] → ui.pairDevice' 30 "$shell" ||
       ! "${scanner[@]}" 123456789 >/dev/null ||
       ! wait_for "$run/shell.log" '\[demo\] ← uiOnDevicePaired' 30 "$shell" ||
       ! wait_until 30 "$shell" listening_after_pairing ||
       ! "${scanner[@]}" 5901234123457 5900000000022 >/dev/null; then
      echo "demo: the simulated scanner could not be paired (see $run/shell.log)" >&2
      status=1
    fi
  fi
  if [ $status -ne 0 ]; then
    :
  elif ! wait_for "$run/shell.log" '\[demo\] ← \(receiptPrinted\|bh\)(' $((deadline - SECONDS)) "$shell"; then
    echo "demo: no answer from the printer in $seconds s (see $run/shell.log)" >&2
    status=1
  elif ! grep -q '\[demo\] ← receiptPrinted([0-9]*, true' "$run/shell.log"; then
    echo "demo: the document was not printed:" >&2
    grep '\[demo\] ←' "$run/shell.log" >&2 || true
    status=1
  elif [ ! -s "$run/paper.txt" ]; then
    echo "demo: the shell reported a printed document, but the paper roll is empty" >&2
    status=1
  fi
fi
sleep 1
kill -0 "$shell" 2>/dev/null && import -window root "$run/screenshot.png"
grep '\[demo\] [←→]' "$run/shell.log" | sed 's/^\[shell\] console: \[demo\] /demo page: /; s/ (http[^)]*)$//' || true
[ -f "$run/screenshot.png" ] && echo "demo: screenshot $run/screenshot.png"
echo "demo: paper roll $run/paper.txt ($(wc -l <"$run/paper.txt") lines); shell log $run/shell.log"
exit $status
