#!/usr/bin/env python3
"""A download server for the shell's update, over HTTPS on loopback.

Serves the installer of each channel with its signed release manifest beside
it, as the maker's server publishes them:
  /kalvetorui/Kalvetor_UI.sh          (--official FILE)
  /kalvetoruinowy/Kalvetor_UI.sh      (--beta FILE; the official one when not given)
  ... and each path + ".manifest" and ".manifest.minisig": the files
      FILE.manifest and FILE.manifest.minisig (scripts/sign-release.sh
      makes them), 404 when there are none

Faults, for trying how the shell takes them (they apply to the installer, the
manifest and its signature are served as they are):
  --fail STATUS          answer with this HTTP status
  --truncate-after N     send N bytes of the installer, then close the link
  --stall-after N        send N bytes, then nothing until the client leaves
  --rate BYTES_PER_S     send the installer at this pace
  --tamper               change one byte of the installer (its size stays)

Prints "port N" and "ready" on the standard output once it listens, then a
line "GET <path> <status>" for every request.

usage: update_server.py --cert PEM --key KEY --official FILE [--beta FILE]
                        [--port N] [faults...]
"""
import argparse
import http.server
import os
import ssl
import sys
import time

CHANNELS = {"/kalvetorui/": "official", "/kalvetoruinowy/": "beta"}
INSTALLER = "Kalvetor_UI.sh"
BLOCK = 16 * 1024


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--official", required=True)
    p.add_argument("--beta")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--fail", type=int)
    p.add_argument("--truncate-after", type=int)
    p.add_argument("--stall-after", type=int)
    p.add_argument("--rate", type=int)
    p.add_argument("--tamper", action="store_true")
    return p.parse_args()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    args = None
    files = {}
    names = {}

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        for prefix, channel in CHANNELS.items():
            if path == prefix + INSTALLER:
                return self.send_installer(path, self.files[channel])
            for suffix in (".manifest", ".manifest.minisig"):
                if path == prefix + INSTALLER + suffix:
                    return self.send_beside(path, self.names[channel] + suffix)
        self.answer(path, 404, b"")

    def answer(self, path, status, body, content_type="application/octet-stream"):
        say("GET %s %d" % (path, status))
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_beside(self, path, name):
        try:
            with open(name, "rb") as f:
                self.answer(path, 200, f.read(), "text/plain")
        except FileNotFoundError:
            self.answer(path, 404, b"")

    def send_installer(self, path, data):
        a = self.args
        if a.fail:
            return self.answer(path, a.fail, b"server error\n", "text/plain")
        say("GET %s 200" % path)
        self.send_response(200)
        self.send_header("Content-Type", "application/x-sh")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        limit = min(x for x in (a.truncate_after, a.stall_after, len(data)) if x is not None)
        sent = 0
        while sent < limit:
            block = data[sent:min(sent + BLOCK, limit)]
            self.wfile.write(block)
            self.wfile.flush()
            sent += len(block)
            if a.rate:
                time.sleep(len(block) / a.rate)
        if a.stall_after is not None and sent < len(data):
            self.wait_for_client_to_leave()
        self.close_connection = True

    def wait_for_client_to_leave(self):
        self.connection.settimeout(0.5)
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            try:
                if not self.connection.recv(1):
                    return
            except (TimeoutError, ssl.SSLWantReadError):
                continue
            except OSError:
                return

    def log_message(self, fmt, *args):
        pass


def main():
    args = parse_args()
    Handler.args = args
    Handler.names = {"official": args.official, "beta": args.beta or args.official}
    for channel, name in Handler.names.items():
        with open(name, "rb") as f:
            data = bytearray(f.read())
        if args.tamper:
            data[len(data) // 2] ^= 0x01
        Handler.files[channel] = bytes(data)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    say("port %d" % server.server_address[1])
    say("ready")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
