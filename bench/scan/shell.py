#!/usr/bin/env python3
"""A 10-page colour A4 300 dpi PDF scan in the real shell: the peak memory
the scan adds to the shell's main process, and how late the page's timers
run while the result is delivered.

On a private Xvfb display the shell shows a loopback page of a supported
domain and scans from SANE's test backend (the demo's configuration: colour
A4 at 300 dpi, a 10 mm grid) with its dialogs answered by --auto-scan. The
page first scans 10 JPEG pages, which loads the scanning code (libraries,
the backend, dialogs) as in a shell that has scanned before; once it has
settled, the benchmark resets the main process's peak resident size
(/proc/PID/clear_refs) and notes its resident size, and the page asks for
the PDF scan, the first PDF it receives. A timer of the page runs every 10 ms throughout and notes how
late each tick is. When onScan has arrived (and one more second has passed)
the page reports, and the peak is read again (VmHWM).

Reported per run, and the worst of the runs:
- memory: peak added / (PDF + one raw page), goal <= 1.2;
- the worst lateness of the page's timer during delivery (from the shell's
  console line that comes just before onScan until 1 s after onScan), goal
  <= 100 ms; over the whole scan; and over the 2 s before the scan, for
  what the machine's load alone does to the page's timer.
Each run starts a fresh shell, so each PDF is the first its page receives.
"""
import argparse
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "shell-startup"))
from run import process_tree, start_xvfb, stop  # noqa: E402

PAGES = 10
RAW_PAGE = 2480 * 3507 * 3  # colour A4 at 300 dpi, 8 bits a sample
MEMORY_GOAL = 1.2
LATENESS_GOAL = 100.0

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>scan</title></head>
<body><p>scan benchmark</p>
<script>
// A timer every 10 ms notes how late each tick comes, from the load on.
// Delivery starts with the shell's console line before onScan and ends
// one second after onScan; the reference is the same page's timer over
// the two seconds before the scan is asked for, on the same machine.
var ticks = [], last = performance.now(), asked = 0, delivering = 0, scanned = null;
function tick() {
  var now = performance.now();
  ticks.push([now, Math.max(0, now - last - 10)]);
  last = now;
  setTimeout(tick, 10);
}
setTimeout(tick, 10);
var log = console.log;
console.log = function (text) {
  if (asked && !delivering && String(text).indexOf('TwainTransferComplete: onScan') === 0) delivering = performance.now();
  return log.apply(console, arguments);
};
var warmed = 0;
window.onScan = function (id, mime, base64) {
  if (id === 'warm') {
    if (++warmed === 10) setTimeout(start, 2000);
    return;
  }
  scanned = { at: performance.now(), id: id, mime: mime, length: base64.length, args: arguments.length,
              tail: base64.slice(-4) };
  window.kept = base64;
  setTimeout(report, 1000);
};
function worst(from, to) {
  var w = 0;
  ticks.forEach(function (t) { if (t[0] >= from && t[0] <= to) w = Math.max(w, t[1]); });
  return w;
}
function report() {
  var padding = scanned.tail.endsWith('==') ? 2 : scanned.tail.endsWith('=') ? 1 : 0;
  scanned.bytes = scanned.length / 4 * 3 - padding;
  scanned.delivery = worst(delivering || scanned.at, scanned.at + 1000);
  scanned.whole = worst(asked, scanned.at + 1000);
  scanned.idle = worst(asked - 2000, asked);
  fetch('/done', { method: 'POST', body: JSON.stringify(scanned) });
}
// The benchmark resets the peak, then the PDF scan goes.
function start() {
  fetch('/start', { cache: 'no-store' }).then(function () {
    asked = performance.now();
    ui.scanImage(JSON.stringify({ id: 'bench', outputFormat: 'pdf' }));
  });
}
// Settled first; a scan of JPEG pages loads the scanning code, as in a
// shell that has scanned before; the PDF is still the page's first.
window.addEventListener('load', function () {
  setTimeout(function () { ui.scanImage(JSON.stringify({ id: 'warm', outputFormat: 'jpg' })); }, 3000);
});
</script></body></html>
"""


class Page:
    """Serves the page; /start waits for the benchmark's word, /done brings
    the page's report."""

    def __init__(self):
        self.go = threading.Event()
        self.asked = threading.Event()
        self.done = None
        self.cond = threading.Condition()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                if path == "/start":
                    owner.asked.set()
                    owner.go.wait()
                    self.send_response(204)
                    self.end_headers()
                    return
                if path != "/login":
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with owner.cond:
                    owner.done = json.loads(body)
                    owner.cond.notify_all()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_done(self, timeout):
        with self.cond:
            self.cond.wait_for(lambda: self.done is not None, timeout)
            return self.done

    def close(self):
        self.go.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"{key} missing for {pid}")


def run_once(shell, display, folder, timeout, verbose):
    page = Page()
    data = tempfile.mkdtemp(dir=folder)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1",
               SANE_CONFIG_DIR=os.path.join(folder, "sane"), XDG_RUNTIME_DIR=data,
               XDG_CONFIG_HOME=os.path.join(data, "config"))
    command = [shell, "--data-dir", data, "--domain", "127.0.0.1",
               "--service-url", f"http://127.0.0.1:{page.port}/login", "--auto-answer", "yes", "--trace",
               "--auto-scan", f"device=test:0;pages={PAGES};source=Automatic Document Feeder"]
    proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(data, "shell.log"), "w"))
    try:
        if not page.asked.wait(120):
            raise RuntimeError("the page did not load or scan")
        with open(f"/proc/{proc.pid}/clear_refs", "w") as f:
            f.write("5")
        base = status_kib(proc.pid, "VmRSS")
        page.go.set()
        # The highest resident size seen as well, in case the reset is not
        # honoured (the kernel keeps VmHWM per process).
        highest = base
        deadline = time.monotonic() + timeout
        report = None
        started = time.monotonic()
        while report is None and time.monotonic() < deadline:
            rss = status_kib(proc.pid, "VmRSS")
            if verbose and rss > highest:
                print("  %.2f s: +%.1f MiB" % (time.monotonic() - started, (rss - base) / 1024), flush=True)
            highest = max(highest, rss)
            report = page.wait_done(0.05)
        if report is None:
            with open(os.path.join(data, "shell.log"), errors="replace") as f:
                tail = f.readlines()[-30:]
            raise RuntimeError("no onScan within %d s; the shell's last lines:\n%s" % (timeout, "".join(tail)))
        peak = max(highest, status_kib(proc.pid, "VmHWM"))
        return report, base, peak
    finally:
        stop(proc, process_tree(proc.pid))
        page.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="one run")
    parser.add_argument("--timeout", type=int, default=240)
    parser.add_argument("--verbose", action="store_true", help="each new high of the resident size as it comes")
    args = parser.parse_args()
    runs = 1 if args.quick else args.runs

    with tempfile.TemporaryDirectory(prefix="bench-scan-shell-") as folder:
        subprocess.run([sys.executable, os.path.join(SOURCE, "demo", "sane_config.py"),
                        os.path.join(folder, "sane")], check=True, stdout=subprocess.DEVNULL)
        xvfb, display = start_xvfb()
        results = []
        try:
            for run in range(runs):
                report, base, peak = run_once(os.path.abspath(args.shell), display, folder, args.timeout, args.verbose)
                if report["mime"] != "application/pdf" or report["args"] != 3 or report["id"] != "bench":
                    sys.exit("unexpected onScan: %r" % report)
                added = (peak - base) * 1024
                reference = report["bytes"] + RAW_PAGE
                results.append((added / reference, report["delivery"], report["whole"], report["idle"]))
                print("run %d: PDF %.2f MiB; shell main process %.1f MiB before, peak +%.1f MiB; "
                      "reference (PDF + raw page) %.1f MiB; ratio %.2f; page timer late by at most "
                      "%.0f ms during delivery, %.0f ms over the whole scan, %.0f ms in the 2 s before it"
                      % (run + 1, report["bytes"] / 2**20, base / 1024, added / 2**20, reference / 2**20,
                         added / reference, report["delivery"], report["whole"], report["idle"]), flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait()
    ratio = max(r[0] for r in results)
    late = max(r[1] for r in results)
    print("worst of %d: memory ratio %.2f (goal <= %.1f), timer lateness during delivery %.0f ms (goal <= %.0f ms); "
          "before the scan %.0f ms" % (len(results), ratio, MEMORY_GOAL, late, LATENESS_GOAL, max(r[3] for r in results)))
    print("goals: " + ("met" if ratio <= MEMORY_GOAL and late <= LATENESS_GOAL else "missed"))


if __name__ == "__main__":
    main()
