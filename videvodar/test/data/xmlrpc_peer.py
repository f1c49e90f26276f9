#!/usr/bin/env python3
"""XML-RPC peer for the client tests, on the standard library's server. Binds
port 0 on loopback and prints "PORT <n>" first. With --wsse USER:PASSWORD every
call must carry valid WSSE headers with a nonce never seen before."""

import base64
import hashlib
import re
import sys
import threading
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer
from xmlrpc.client import Fault

WSSE = None
_seen = set()
_lock = threading.Lock()


def wsse_valid(headers):
    user, password = WSSE
    if headers.get("Authorization") != 'WSSE profile="UsernameToken"':
        return False
    fields = dict(re.findall(r'(\w+)="([^"]*)"', headers.get("X-WSSE", "")))
    if not headers.get("X-WSSE", "").startswith("UsernameToken ") or fields.get("Username") != user:
        return False
    try:
        nonce = base64.b64decode(fields["Nonce"], validate=True)
        created = fields["Created"]
        digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    except (KeyError, ValueError):
        return False
    if digest != fields.get("PasswordDigest"):
        return False
    with _lock:
        if nonce in _seen:
            return False
        _seen.add(nonce)
    return True


class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = ()

    def log_message(self, *args):
        pass

    def send_plain(self, status, body, ctype, length=True, close=False):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if length:
            self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.headers.get("Content-Type") != "text/xml":
            self.send_plain(415, b"text/xml only", "text/plain")
            return
        if WSSE and not wsse_valid(self.headers):
            self.send_plain(401, b"bad credentials", "text/plain")
            return
        path = self.path
        if path == "/multipart":
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            body = (b"--b\r\nContent-Type: text/xml\r\n\r\n<methodResponse/>\r\n--b--\r\n")
            self.send_plain(200, body, 'multipart/related; boundary="b"')
        elif path == "/error500":
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            self.send_plain(500, b"<broken>", "text/xml")
        elif path == "/notxml":
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            self.send_plain(200, b"this is <not xml", "text/xml")
        elif path == "/nolength":
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            reply = (b"<?xml version='1.0'?>\n<methodResponse><params><param><value><string>"
                     b"no length</string></value></param></params></methodResponse>\n  trailing words")
            self.send_plain(200, reply, "text/xml", length=False, close=True)
        else:
            super().do_POST()


def fail(code):
    raise Fault(code, "failed on purpose")


def main():
    global WSSE
    args = sys.argv[1:]
    if "--wsse" in args:
        user, _, password = args[args.index("--wsse") + 1].partition(":")
        WSSE = (user, password)
    server = SimpleXMLRPCServer(("127.0.0.1", 0), Handler, logRequests=False, allow_none=True)
    server.register_function(lambda x: x, "echo")
    server.register_function(lambda a, b: a + b, "add")
    server.register_function(lambda s: [ord(c) for c in s], "codepoints")
    server.register_function(fail, "fail")
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
