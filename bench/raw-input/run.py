#!/usr/bin/env python3
"""A barcode scanner in the shell: the delay from its last key-up to
onBarcode in the page, and the CPU the shell adds while a scanner types.

On a private Xvfb display the shell shows a loopback page and listens to a
simulated scanner (the project's keyboard simulator, an XInput2 master
driven through XTest) that settings.json already pairs. The reference, a
bare Qt program with the devices layer alone, listens to the same scanner
in the same run, so every scan is timed by both: the simulator's moment of
the last key release against the page's onBarcode and the reference's
callback (all on the same wall clock). Then the CPU time of the shell (its
browser process, and with its helper processes) is taken over equal spans:
idle, the scanner typing codes one after another, and another keyboard,
not paired, typing the same. Each process is stopped by its PID.
"""
import argparse
import base64
import http.server
import json
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell-startup"))
from run import cpu_seconds, process_tree, start_xvfb, stop  # noqa: E402

SCANNER = "bench"
OTHER = "bench-other"
DEVICE = f"X11#{SCANNER} XTEST keyboard"
PAUSE = 0.12  # between two codes while typing continuously; 100 ms ends a code

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>raw input</title></head>
<body><p>raw input benchmark</p>
<script>
// Timed scans (codes 59...) are reported; while the CPU is measured (codes
// 58...) the page only counts, so its own requests do not weigh on the shell.
window.scanned = 0;
window.onBarcode = function (source, code) {
  var at = performance.timeOrigin + performance.now();
  window.scanned++;
  if (code.indexOf('59') === 0) fetch('/code?c=' + encodeURIComponent(code) + '&t=' + at, { cache: 'no-store' });
};
window.addEventListener('load', function () { fetch('/ready', { cache: 'no-store' }); });
</script></body></html>
"""


class CodeLog:
    """Codes heard, with the moment each was heard (ms since the epoch)."""

    def __init__(self):
        self.codes = {}
        self.count = 0
        self.cond = threading.Condition()

    def add(self, code, at):
        with self.cond:
            self.codes.setdefault(code, at)
            self.count += 1
            self.cond.notify_all()

    def wait(self, code, timeout=10):
        with self.cond:
            self.cond.wait_for(lambda: code in self.codes, timeout)
            return self.codes.get(code)


class PageServer:
    def __init__(self):
        self.heard = CodeLog()
        self.ready = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(url.query)
                if url.path == "/code":
                    owner.heard.add(query["c"][0], float(query["t"][0]))
                elif url.path == "/ready":
                    owner.ready.set()
                elif url.path == "/page":
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(PAGE)))
                    self.end_headers()
                    self.wfile.write(PAGE)
                    return
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/page"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Lines:
    """A child process whose output lines are read as they come."""

    def __init__(self, command, env):
        self.proc = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def next(self, timeout=15):
        line = self.lines.get(timeout=timeout)
        if line is None:
            raise RuntimeError(f"{self.proc.args[0]} ended")
        return line

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Keyboard(Lines):
    """A simulated keyboard device of the project's keyboard simulator."""

    def __init__(self, sim, name, env):
        super().__init__([sim, "x11", name], env)
        if self.next() != "ready":
            raise RuntimeError(f"the keyboard simulator did not start {name}")

    def type(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        line = self.next()
        if not line.startswith("typed "):
            raise RuntimeError(f"the keyboard simulator answered {line}")
        return float(line.split()[1])


class Reference(Lines):
    def __init__(self, command, env):
        super().__init__(command, env)
        if self.next() != "ready":
            raise RuntimeError("the reference did not start")
        self.heard = CodeLog()
        threading.Thread(target=self._codes, daemon=True).start()

    def _codes(self):
        while True:
            line = self.lines.get()
            if line is None:
                return
            parts = line.split()
            if len(parts) == 3 and parts[0] == "code":
                self.heard.add(parts[1], float(parts[2]))


def ean(n, prefix="59"):
    """A 13-digit code of its own for scan n."""
    return prefix + f"{n:011d}"


def measure_delays(scanner, server, reference, scans):
    rows = []
    for n in range(scans):
        code = ean(n)
        released = scanner.type(code)
        page, ref = server.heard.wait(code), reference.heard.wait(code)
        if page is None or ref is None:
            raise RuntimeError(f"scan {n}: page {page}, reference {ref}")
        rows.append((page - released, ref - released))
        time.sleep(PAUSE)  # the next item is scanned a little later
    return rows


def cpu_span(pid, reference, seconds, keyboard=None, first=0):
    """CPU over the span in % of one core: the shell's browser process, the
    shell with its helper processes, the reference; and the codes per second
    the keyboard typed meanwhile."""
    tree = process_tree(pid)

    def sample():
        return cpu_seconds(pid), sum(cpu_seconds(p) for p in tree), cpu_seconds(reference)

    before = sample()
    stop_typing = threading.Event()
    typed = [0]

    def typing():
        while not stop_typing.is_set():
            keyboard.type(ean(first + typed[0], "58"))
            typed[0] += 1
            time.sleep(PAUSE)

    worker = threading.Thread(target=typing) if keyboard else None
    started = time.monotonic()
    if worker:
        worker.start()
    time.sleep(seconds)
    stop_typing.set()
    if worker:
        worker.join()
    elapsed = time.monotonic() - started
    after = sample()
    return [100 * (a - b) / elapsed for a, b in zip(after, before)] + [typed[0] / elapsed]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--keyboard-sim", required=True)
    parser.add_argument("--scans", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=20, help="length of each CPU span")
    parser.add_argument("--quick", action="store_true", help="10 scans, 5 s spans")
    args = parser.parse_args()
    if args.quick:
        args.scans, args.seconds = 10, 5

    xvfb, display = start_xvfb()
    server = PageServer()
    work = tempfile.TemporaryDirectory(prefix="bench-raw-input-")
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(work.name, "config"))
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    data = os.path.join(work.name, "data")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"device": {"BarcodeScanner": base64.b64encode(DEVICE.encode()).decode()},
                   "ui": {"location": server.url}}, f)
    log = open(os.path.join(work.name, "shell.log"), "wb")
    shell = subprocess.Popen([args.shell, "--data-dir", data, "--domain", "127.0.0.1", "--service-url", server.url],
                             env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    tree = {shell.pid: None}
    children = []
    try:
        if not server.ready.wait(60):
            raise RuntimeError("the page did not load in the shell")
        tree = process_tree(shell.pid)
        scanner = Keyboard(args.keyboard_sim, SCANNER, env)
        other = Keyboard(args.keyboard_sim, OTHER, env)
        reference = Reference([args.reference, DEVICE], env)
        children = [scanner, other, reference]
        time.sleep(2)  # the page settles after its load

        rows = measure_delays(scanner, server, reference, args.scans)
        shell_ms = [r[0] for r in rows]
        ref_ms = [r[1] for r in rows]
        med_shell, med_ref = statistics.median(shell_ms), statistics.median(ref_ms)
        print(f"Delay from the scanner's last key-up to the code ({len(rows)} scans, median [min, max]):")
        print(f"  reference, devices layer alone: {med_ref:7.1f} ms [{min(ref_ms):.1f}, {max(ref_ms):.1f}]")
        print(f"  shell, onBarcode in the page:   {med_shell:7.1f} ms [{min(shell_ms):.1f}, {max(shell_ms):.1f}]")
        print(f"  shell beyond the 100 ms pause: {med_shell - 100:.1f} ms (goal <= 5 ms); "
              f"shell / reference: {med_shell / med_ref:.3f}")

        ref = reference.proc.pid
        idle = cpu_span(shell.pid, ref, args.seconds)
        unpaired = cpu_span(shell.pid, ref, args.seconds, other, first=100000)
        paired = cpu_span(shell.pid, ref, args.seconds, scanner, first=1000)
        print(f"CPU, % of one core over {args.seconds:.0f} s spans: shell's browser process / shell with its "
              "helpers / reference")
        for label, span in (("idle:", idle),
                            (f"another keyboard typing ({unpaired[3]:.1f} codes/s):", unpaired),
                            (f"the paired scanner typing ({paired[3]:.1f} codes/s):", paired)):
            print(f"  {label:<44}{span[0]:5.2f} / {span[1]:5.2f} / {span[2]:5.2f}")
        # The same keys reach the focused window in both typing spans; what
        # differs is the reading of the paired device and the codes' delivery.
        print(f"  added by the paired scanner's codes (paired - another keyboard): {paired[0] - unpaired[0]:.2f} / "
              f"{paired[1] - unpaired[1]:.2f} (goal <= 2 % of one core)")
        print(f"  added over idle, the browser's own handling of the keys included: {paired[0] - idle[0]:.2f} / "
              f"{paired[1] - idle[1]:.2f}; the devices layer alone: {paired[2] - idle[2]:.2f}")
    finally:
        for child in children:
            child.close()
        stop(shell, tree)
        log.close()
        xvfb.terminate()
        xvfb.wait()
        server.close()
        work.cleanup()


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as e:
        sys.exit(str(e))
