#!/usr/bin/env python3
"""Start-up time and memory of the shell against a bare Qt WebEngine window.

Serves one page on loopback. The page reports readiness with a request to
/ready once it has loaded; for the shell it waits for `window.ui` as well.
The two programs are started alternately; for each run the time from process
start to that request is taken, with the CPU time the process tree had used by
then, and, after the page has settled, the PSS of the process and all its
descendants. Each process is stopped by its PID.

With --busy N, N processes that keep a core busy each run beside both
programs for the whole run (the loaded variant): a busy workstation, where
whatever the shell does besides loading the page competes with it.
"""
import argparse
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>start-up</title></head>
<body><p>start-up benchmark</p>
<script>
(function () {
  var q = new URLSearchParams(location.search);
  var needUi = q.get('wait') === 'ui';
  function signal() {
    fetch('/ready?run=' + encodeURIComponent(q.get('run')) + '&origin=' + performance.timeOrigin
          + '&page=' + performance.now(), { cache: 'no-store' });
  }
  function check() { if (!needUi || window.ui) signal(); else setTimeout(check, 10); }
  if (document.readyState === 'complete') check(); else window.addEventListener('load', check);
})();
</script></body></html>
"""


class ReadyServer:
    """The test page, and the moment each run's page reported readiness."""

    def __init__(self):
        self.ready = {}
        self.cond = threading.Condition()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/ready":
                    at = time.monotonic()
                    query = urllib.parse.parse_qs(url.query)
                    run = query.get("run", [""])[0]
                    # Epoch milliseconds of the navigation and its age at readiness.
                    page = (float(query.get("origin", ["nan"])[0]), float(query.get("page", ["nan"])[0]))
                    with owner.cond:
                        owner.ready.setdefault(run, (at, page))
                        owner.cond.notify_all()
                    self.send_response(204)
                    self.end_headers()
                    return
                if url.path not in ("/login", "/page"):
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait(self, run, timeout):
        with self.cond:
            self.cond.wait_for(lambda: run in self.ready, timeout)
            return self.ready.get(run)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        sys.exit("Xvfb did not start")
    return proc, ":" + number


def start_time(pid):
    """Kernel start time of a process, so a reused PID is not taken for it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except OSError:
        return None


def process_tree(root):
    """The root PID and every descendant alive now, with their start times."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return {pid: start_time(pid) for pid in tree}


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0.0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def stop(proc, tree, timeout=15):
    """SIGTERM to the program by its PID, SIGKILL if it hangs; then any
    helper process that outlived it, each by its own PID."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    deadline = time.monotonic() + 5
    left = {p: t for p, t in tree.items() if p != proc.pid}
    while left and time.monotonic() < deadline:
        left = {p: t for p, t in left.items() if start_time(p) == t}
        time.sleep(0.05)
    for pid, started in left.items():
        if start_time(pid) == started:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    return len(left)


def start_busy(count):
    """Processes that spin on a core each until stopped."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL)
            for _ in range(count)]


def run_once(kind, command, env, server, run_id, settle, timeout, log_path):
    with open(log_path, "ab") as log:
        started, started_wall = time.monotonic(), time.time()
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    tree = {proc.pid: start_time(proc.pid)}
    try:
        signal_ = server.wait(run_id, timeout)
        if signal_ is None:
            raise RuntimeError(f"{kind}: page not ready within {timeout} s (log: {log_path})")
        ready, (origin, page) = signal_
        # CPU time is less at the mercy of other load on the machine than wall time.
        tree = process_tree(proc.pid)
        cpu = sum(cpu_seconds(pid) for pid in tree)
        time.sleep(settle)
        if proc.poll() is not None:
            raise RuntimeError(f"{kind}: exited with {proc.returncode} (log: {log_path})")
        tree = process_tree(proc.pid)
        pss = sum(pss_kib(pid) for pid in tree)
        # Start-up splits into the time until the first navigation and the page's own time.
        navigation = origin / 1000.0 - started_wall
        return ready - started, navigation, page / 1000.0, cpu, pss / 1024.0, len(tree)
    finally:
        leftovers = stop(proc, tree)
        if leftovers:
            print(f"  {kind}: {leftovers} helper process(es) outlived it and were killed", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", required=True, help="path of Kalvetor_UI")
    parser.add_argument("--reference", required=True, help="path of bench_reference_browser")
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program (default 5)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs of each first (default 1)")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds between readiness and PSS (default 1)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take to get ready")
    parser.add_argument("--busy", type=int, default=0,
                        help="processes keeping a core busy beside both programs (default 0)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kalvetor-startup-")
    env = dict(os.environ)
    env.update({
        "XDG_RUNTIME_DIR": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CACHE_HOME": os.path.join(work, "cache"),
    })
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root; both programs run without it.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    xvfb = None
    if not env.get("DISPLAY") and not env.get("QT_QPA_PLATFORM"):
        xvfb, env["DISPLAY"] = start_xvfb()
        env["QT_QPA_PLATFORM"] = "xcb"

    server = ReadyServer()
    base = f"http://127.0.0.1:{server.port}"
    # The shell keeps one data folder over all its runs, as on a workstation.
    data_dir = os.path.join(work, "shell-data")

    def command(kind, run_id):
        if kind == "shell":
            return [args.shell, "--data-dir", data_dir, "--domain", "127.0.0.1", "--auto-answer", "yes",
                    "--service-url", f"{base}/login?wait=ui&run={run_id}"]
        return [args.reference, f"{base}/page?wait=load&run={run_id}"]

    results = {"shell": [], "reference": []}
    counter = 0
    busy = start_busy(args.busy)
    if busy:
        print(f"{len(busy)} busy process(es) beside both programs")
    try:
        for round_ in range(args.warmup + args.runs):
            measured = round_ >= args.warmup
            for kind in ("reference", "shell"):
                counter += 1
                run_id = str(counter)
                seconds, navigation, page, cpu, pss, count = run_once(
                    kind, command(kind, run_id), env, server, run_id, args.settle, args.timeout,
                    os.path.join(work, kind + ".log"))
                label = f"run {round_ - args.warmup + 1}" if measured else "warm-up"
                print(f"{label:8} {kind:9} start-up {seconds * 1000:6.0f} ms (navigation at {navigation * 1000:5.0f},"
                      f" page {page * 1000:5.0f}, CPU {cpu * 1000:5.0f})   PSS {pss:6.1f} MiB ({count} processes)",
                      flush=True)
                if measured:
                    results[kind].append((seconds, pss, cpu))
                time.sleep(0.5)
    finally:
        for proc in busy:
            proc.kill()
            proc.wait()
        server.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def medians(kind):
        return [statistics.median(r[i] for r in results[kind]) for i in range(3)]

    shell_s, shell_pss, shell_cpu = medians("shell")
    ref_s, ref_pss, ref_cpu = medians("reference")
    ratio, extra = shell_s / ref_s, shell_pss - ref_pss
    print()
    print(f"median start-up: shell {shell_s * 1000:.0f} ms, reference {ref_s * 1000:.0f} ms,"
          f" ratio {ratio:.2f} (goal <= 1.20: {'met' if ratio <= 1.2 else 'missed'})")
    print(f"median PSS:      shell {shell_pss:.1f} MiB, reference {ref_pss:.1f} MiB,"
          f" difference {extra:+.1f} MiB (goal <= 40: {'met' if extra <= 40 else 'missed'})")
    print(f"median CPU until ready: shell {shell_cpu * 1000:.0f} ms, reference {ref_cpu * 1000:.0f} ms,"
          f" ratio {shell_cpu / ref_cpu:.2f}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as e:
        sys.exit(str(e))
