#!/usr/bin/env python3
"""HTTP peer for the client tests: an origin server, or (with --proxy) a tiny
forwarding proxy. Binds port 0 on loopback and prints "PORT <n>" first."""

import base64
import http.client
import itertools
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_connections = itertools.count(1)
_lock = threading.Lock()


class Base(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        with _lock:
            self.conn_id = next(_connections)

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, body, ctype="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


class Origin(Base):
    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        body = self.read_body()
        head = parts[0]
        if head == "echo":
            lines = ["method: " + self.command, "path: " + self.path, "conn: %d" % self.conn_id]
            for name, value in self.headers.items():
                lines.append("h-%s: %s" % (name.lower(), value))
            text = ("\n".join(lines) + "\nbody: ").encode() + body
            self.reply(200, text)
        elif head == "bytes":
            n = int(parts[1])
            data = bytes((ord("a") + i % 26) for i in range(n))
            if "chunked" in query:
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, n, 1000):
                    piece = data[i:i + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif "close" in query:
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True
            else:
                self.reply(200, data, "application/octet-stream")
        elif head == "status":
            code = int(parts[1])
            if code in (204, 304):
                self.send_response(code)
                self.end_headers()
            else:
                self.reply(code, b"status %d" % code)
        elif head == "redirect":
            n = int(parts[1])
            target = "/redirect/%d" % (n - 1) if n > 1 else "/echo"
            self.reply(302, b"moved", extra=[("Location", target)])
        elif head == "auth":
            expected = "Basic " + base64.b64encode(b"user:s3cret").decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"who are you", extra=[("WWW-Authenticate", 'Basic realm="test"')])
        elif head == "then-close":
            # Answers as if the connection stayed open, then closes it.
            self.reply(200, b"bye")
            self.wfile.flush()
            self.close_connection = True
        elif head == "stall":
            # Never answers; holds the connection until the client goes away.
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            self.close_connection = True
        else:
            self.reply(404, b"no such thing")

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


class Proxy(Base):
    def handle_any(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or not url.hostname:
            self.reply(400, b"proxy wants an absolute http URL")
            return
        upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=600)
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("proxy-connection", "connection", "keep-alive")}
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        upstream.request(self.command, path, body=body or None, headers=headers)
        answer = upstream.getresponse()
        data = answer.read()
        extra = [(k, v) for k, v in answer.getheaders()
                 if k.lower() not in ("content-length", "content-type", "transfer-encoding", "connection")]
        extra.append(("Via", "1.1 test-proxy"))
        self.reply(answer.status, data, answer.getheader("Content-Type", "text/plain"), extra)
        upstream.close()

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    handler = Proxy if "--proxy" in sys.argv[1:] else Origin
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
