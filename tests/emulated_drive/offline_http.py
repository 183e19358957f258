#!/usr/bin/env python3
"""Runs a program that may look things up on the web with no network but this machine's loopback.

usage: offline_http.py RESPONSE_FILE PROGRAM [ARGS...]   (inside a network namespace of its own)

It brings the namespace's loopback up and starts an HTTP proxy on it that answers every
AccurateRip request with RESPONSE_FILE's bytes and every other request with 404, then runs the
program with http_proxy pointing there and exits with its status. HTTPS lookups find no route.
"""
import http.server
import os
import subprocess
import sys
import threading


class Answers(http.server.BaseHTTPRequestHandler):
    body = b""

    def do_GET(self):
        found = "accuraterip" in self.path
        self.send_response(200 if found else 404)
        self.send_header("Content-Length", str(len(self.body) if found else 0))
        self.end_headers()
        if found:
            self.wfile.write(self.body)

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with open(sys.argv[1], "rb") as f:
        Answers.body = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    proxy = "http://127.0.0.1:%d" % server.server_address[1]
    env = dict(os.environ, http_proxy=proxy, HTTP_PROXY=proxy)
    status = subprocess.run(sys.argv[2:], env=env).returncode
    server.shutdown()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
