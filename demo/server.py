#!/usr/bin/env python3
"""A stand-in for the cloud service: serves the demo pages on loopback.

Usage: server.py PORT   (0 picks a free port; the chosen port is printed)
"""
import http.server
import os
import sys

ROOT = os.path.dirname(os.path.abspath(__file__))
ROUTES = {"/": "login.html", "/login": "login.html"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
    }

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=os.path.join(ROOT, "www"), **kwargs)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path in ROUTES:
            self.path = "/" + ROUTES[path]
        return super().do_GET()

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
