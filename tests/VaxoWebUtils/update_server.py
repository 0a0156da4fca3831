#!/usr/bin/env python3
"""A small HTTP server for the update-check tests, on 127.0.0.1 only.

Usage: update_server.py ROOT_DIR [LIFETIME_SECONDS]

Prints the chosen port on the first line of stdout, then serves ROOT_DIR plus:
  /redirect/N/PATH  answers N redirects in a row, then serves /PATH
  /hang/...         accepts the request and never answers
  /slowget/PATH     answers HEAD for /PATH, never answers a GET
  /endless/...      200 to HEAD; a GET gets a body without a length that never ends
  /cookie/set       sets a cookie and redirects to /cookie/check
  /cookie/check     200 when the cookie came back, 403 otherwise
  /ua               200 with the request's User-Agent as the body
It stops when its stdin closes (the test is done or died) or after its lifetime.
"""
import http.server
import os
import sys
import threading

stop = threading.Event()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep test output quiet
        pass

    def _reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _special(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/redirect/"):
            count, _, rest = path[len("/redirect/"):].partition("/")
            if not count.isdigit():
                self._reply(400)
            elif int(count) > 0:
                self._reply(302, headers=[("Location", "/redirect/%d/%s" % (int(count) - 1, rest))])
            else:
                self.path = "/" + rest
                return False
            return True
        if path.startswith("/slowget/") and self.command == "HEAD":
            self.path = path[len("/slowget"):]
            return False
        if path.startswith("/endless/"):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command == "HEAD":
                return True
            chunk = b"[Adv Webs]\n" + b"; more\n" * 8192
            try:
                while not stop.is_set():
                    self.wfile.write(chunk)
            except OSError:  # the client stopped reading
                pass
            return True
        if path.startswith("/hang/") or path.startswith("/slowget/"):
            stop.wait()
            self.close_connection = True
            return True
        if path == "/cookie/set":
            self._reply(302, headers=[("Set-Cookie", "token=pelundo; Path=/"), ("Location", "/cookie/check")])
            return True
        if path == "/cookie/check":
            self._reply(200 if "token=pelundo" in self.headers.get("Cookie", "") else 403)
            return True
        if path == "/ua":
            self._reply(200, self.headers.get("User-Agent", "").encode(), [("Content-Type", "text/plain")])
            return True
        return False

    def do_GET(self):
        if not self._special():
            super().do_GET()

    def do_HEAD(self):
        if not self._special():
            super().do_HEAD()


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that stops reading (a body over its limit) is expected here.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    root = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 300.0
    handler = lambda *a, **k: Handler(*a, directory=root, **k)
    server = Server(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(lifetime, stop.set)
    timer.daemon = True
    timer.start()
    threading.Thread(target=lambda: (stop.wait(), server.shutdown()), daemon=True).start()
    server.serve_forever(poll_interval=0.2)
    os._exit(0)  # hanging handler threads must not keep the process alive


if __name__ == "__main__":
    main()
