#!/usr/bin/env python3
"""A stand-in for the cloud service: serves the demo pages on loopback.

Usage: server.py PORT   (0 picks a free port; the chosen port is printed)

Besides the pages: /vendor/jquery.js is Debian's jQuery (libjs-jquery), and
/download/NAME.csv is a file to download (/download/ the same without a
name), sent with its size, or without one for ?stream (the end of the file is the end of the connection);
?kb=N makes it about N KiB long and ?pace=MS waits MS milliseconds between
its 16 KiB pieces, so the shell's progress window can be watched; ?drop
ends the connection halfway through a file whose size was announced, as a
failing network would.
"""
import http.server
import os
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.abspath(__file__))
ROUTES = {"/": "login.html", "/login": "login.html"}
JQUERY = "/usr/share/javascript/jquery/jquery.min.js"
PIECE = 16 * 1024


def price_list(kib):
    """The demo's price list as CSV, repeated up to about kib KiB."""
    head = "symbol;nazwa;cena_brutto;vat\r\n"
    rows = ["KAW-01;Kawa ziarnista 1 kg;59,99;A", "CHL-02;Chleb żytni 500 g;6,49;C",
            "MLK-03;Mleko 3,2% 1 l;4,29;C", "SOK-04;Sok \"Jabłko & Mięta\";7,80;B"]
    body = "".join(r + "\r\n" for r in rows).encode("utf-8")
    first = head.encode("utf-8") + body
    return first + body * max(0, -(-(kib * 1024 - len(first)) // len(body)))


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
    }

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=os.path.join(ROOT, "www"), **kwargs)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/vendor/jquery.js":
            return self.send_file(JQUERY, "text/javascript; charset=utf-8")
        if path == "/download/" or (path.startswith("/download/") and path.endswith(".csv")):
            return self.send_download(os.path.basename(path), urllib.parse.parse_qs(query, keep_blank_values=True))
        if path in ROUTES:
            self.path = "/" + ROUTES[path]
        return super().do_GET()

    def send_file(self, name, kind):
        try:
            with open(name, "rb") as f:
                data = f.read()
        except OSError as e:
            self.send_error(404, "%s: %s (install libjs-jquery)" % (name, e.strerror))
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_download(self, name, query):
        kib = int(query.get("kb", ["1"])[0])
        pace = int(query.get("pace", ["0"])[0]) / 1000.0
        data = price_list(max(kib, 1))
        self.send_response(200)
        self.send_header("Content-Type", "text/csv; charset=utf-8")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % name if name else "attachment")
        if "stream" not in query:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            end = len(data) // 2 if "drop" in query else len(data)
            for at in range(0, end, PIECE):
                self.wfile.write(data[at:min(at + PIECE, end)])
                self.wfile.flush()
                if pace and at + PIECE < len(data):
                    time.sleep(pace)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the download was cancelled

    # Pages change while the demo is worked on: never serve a stale copy.
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, fmt, *args):
        sys.stderr.write("[demo-server] " + (fmt % args) + "\n")


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
