#!/usr/bin/env python3
"""A loopback HTTP server for tests: serves a folder (a Maven repository, archives, ...) with switches for
latency, errors, wrong bodies, truncated bodies, stalls and redirects, and can act as a forward HTTP proxy
that records what passes through it.

Command line:
  repo_server.py [--root DIR] [--port N] [--latency-ms N] [--rules FILE] [--log FILE]
                 [--proxy] [--proxy-auth USER:PASSWORD]

  --root DIR        folder served at "/" (GET and HEAD; a missing file is a 404)
  --port N          port on 127.0.0.1 (default 0: any free port)
  --latency-ms N    delay before every response
  --rules FILE      JSON rules, re-read whenever the file changes (see below)
  --log FILE        one line per request: "<METHOD> <path or proxied URL> <status>", written before the
                    response goes out, so a client that has its answer always finds the line
  --proxy           also accept absolute-form requests ("GET http://host:port/path") and forward them
  --proxy-auth U:P  with --proxy: require these Basic proxy credentials (407 otherwise)
  --workers N       serve from N processes sharing the port (for benchmarks: one Python process is bound
                    by its interpreter lock; "times" in rules then counts per process)

Once listening it prints "PORT <n>" on standard output (one line, flushed). It stops on SIGTERM or SIGINT.

Rules file: {"rules": [RULE, ...]}; the first rule whose "match" (an fnmatch pattern on the request path,
for example "*/foo-1.0.jar" or "*.sha1") applies and that has uses left decides the response:
  "status": N           answer with this status and an empty body
  "body": "text"        answer 200 with this body instead of the file
  "truncate": N         announce the full length but send only N bytes, then close the connection
  "cut": N              send only the first N bytes, without a length ("Connection: close"), then close:
                        a body cut short that the client cannot tell from a whole one
  "partial": N          answer 206 with the first N bytes and their Content-Range, as to a range request
  "stall": SECONDS      send the headers but no body, then wait (the client should give up)
  "trickle": N          send the body at N bytes per second
  "endless": true       send the body, then blanks without end (no Content-Length; with "status", an error
                        page without end); the connection closes when the client leaves
  "redirect": "URL"     answer 302 to this location
  "delay_ms": N         extra delay for this response (may be combined with the others)
  "times": N            the rule applies to its first N matching requests only
"""

import argparse
import base64
import fnmatch
import http.client
import http.server
import json
import os
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

args = None
lock = threading.Lock()
rules_state = {"mtime": None, "rules": [], "used": []}


def current_rules():
    if not args.rules:
        return []
    try:
        st = os.stat(args.rules)
        mtime = (st.st_ino, st.st_mtime_ns, st.st_size)
    except FileNotFoundError:
        return []
    with lock:
        if mtime != rules_state["mtime"]:
            with open(args.rules) as f:
                data = json.load(f)
            rules_state["rules"] = data.get("rules", [])
            rules_state["used"] = [0] * len(rules_state["rules"])
            rules_state["mtime"] = mtime
        return rules_state


def pick_rule(path):
    state = current_rules()
    if not state:
        return None
    with lock:
        for i, rule in enumerate(state["rules"]):
            if not fnmatch.fnmatchcase(path, rule.get("match", "*")):
                continue
            times = rule.get("times")
            if times is not None and state["used"][i] >= times:
                continue
            state["used"][i] += 1
            return rule
    return None


def log(line):
    if args.log:
        with lock:
            with open(args.log, "a") as f:
                f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out as separate writes

    def log_message(self, format, *a):
        pass

    # Every answer goes through send_response: the log line is written first, so that a test that reads the
    # log as soon as its client has returned sees every request that the client made.
    log_label = None

    def send_response(self, code, message=None):
        if self.log_label is not None:
            log("%s %d" % (self.log_label, code))
            self.log_label = None
        super().send_response(code, message)

    def send_plain(self, status, body=b"", extra=None):
        self.send_response(status)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        if args.latency_ms:
            time.sleep(args.latency_ms / 1000.0)
        if self.path.startswith("http://") or self.path.startswith("https://"):
            return self.forward()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        rule = pick_rule(path)
        self.log_label = "%s %s" % (self.command, path)
        self.respond(path, rule)

    def respond(self, path, rule):
        if rule and rule.get("delay_ms"):
            time.sleep(rule["delay_ms"] / 1000.0)
        if rule and "status" in rule:
            if rule.get("endless"):
                self.stream(rule["status"], rule.get("body", "").encode(), rule)
                return
            self.send_plain(rule["status"])
            return
        if rule and "redirect" in rule:
            self.send_plain(302, extra={"Location": rule["redirect"]})
            return
        if rule and "body" in rule:
            body = rule["body"].encode()
        else:
            full = os.path.realpath(os.path.join(args.root, path.lstrip("/")))
            root = os.path.realpath(args.root)
            if not (full == root or full.startswith(root + os.sep)) or not os.path.isfile(full):
                self.send_plain(404, b"not found")
                return
            with open(full, "rb") as f:
                body = f.read()
        if rule and "cut" in rule:
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: rule["cut"]])
            self.wfile.flush()
            self.close_connection = True
            return
        if rule and "partial" in rule:
            part = body[: rule["partial"]]
            self.send_plain(206, part, {"Content-Range": "bytes 0-%d/%d" % (len(part) - 1, len(body))})
            return
        if rule and "truncate" in rule:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: rule["truncate"]])
            self.wfile.flush()
            self.close_connection = True
            return
        if rule and (rule.get("endless") or "trickle" in rule):
            self.stream(200, body, rule)
            return
        if rule and "stall" in rule:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(rule["stall"])
            self.close_connection = True
            return
        self.send_plain(200, body)

    def stream(self, status, body, rule):
        """The body at the rule's pace ("trickle"), followed by blanks without end when "endless"."""
        endless = rule.get("endless")
        rate = rule.get("trickle")
        self.send_response(status)
        if not endless:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.close_connection = True
        chunk = max(1, rate // 10) if rate else 65536
        pending = body
        try:
            while pending or endless:
                if not pending:
                    pending = b" " * chunk
                piece, pending = pending[:chunk], pending[chunk:]
                self.wfile.write(piece)
                self.wfile.flush()
                if rate:
                    time.sleep(len(piece) / float(rate))
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as it should

    def forward(self):
        if not args.proxy:
            self.send_plain(400, b"not a proxy")
            return
        self.log_label = "PROXY %s" % self.path
        if args.proxy_auth:
            expected = "Basic " + base64.b64encode(args.proxy_auth.encode()).decode()
            if self.headers.get("Proxy-Authorization") != expected:
                self.send_plain(407, extra={"Proxy-Authenticate": 'Basic realm="test"'})
                return
        target = urllib.parse.urlsplit(self.path)
        conn = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
        try:
            conn.request(self.command, target.path + (("?" + target.query) if target.query else ""))
            resp = conn.getresponse()
            body = resp.read()
            extra = {}
            if resp.getheader("Location"):
                extra["Location"] = resp.getheader("Location")
            self.send_plain(resp.status, body, extra)
        finally:
            conn.close()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            return  # a client that gave up on an answer, as clients under test do
        super().handle_error(request, client_address)


def main():
    global args
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", default=".")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--latency-ms", type=int, default=0)
    p.add_argument("--rules")
    p.add_argument("--log")
    p.add_argument("--proxy", action="store_true")
    p.add_argument("--proxy-auth")
    p.add_argument("--workers", type=int, default=1)
    args = p.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    children = []
    for _ in range(max(1, args.workers) - 1):
        pid = os.fork()
        if pid == 0:
            children = None
            break
        children.append(pid)

    def stop(*a):
        for pid in children or []:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if children is not None:
        sys.stdout.write("PORT %d\n" % server.server_address[1])
        sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
