# A stand-in of the Riverlet service's API on loopback for the program's
# tests: one port answers HTTPS (the login) and plain HTTP (the rest), with the
# certificates the test made in the folder given. Every request is logged to
# requests.log as "<tls|plain> <method> <parameters as JSON>".
import http.server, socketserver, socket, ssl, sys, os, json, urllib.parse
folder = sys.argv[1]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def send(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        parts = self.path.split("/")
        method = parts[2] if len(parts) > 2 else ""
        p = json.loads(urllib.parse.unquote(parts[3]) if len(parts) > 3 and parts[3] else "{}")
        tls = "tls" if isinstance(self.connection, ssl.SSLSocket) else "plain"
        with open(os.path.join(folder, "requests.log"), "a") as f:
            f.write("%s %s %s\n" % (tls, method, json.dumps(p, sort_keys=True)))
        if method == "Broadcaster.getChannelsByLogin":
            if p.get("userName") != "ann" or p.get("password") != "pw-secret":
                return self.send({"success": False, "error": {"code": "E_AUTHENTICATION_FAILED"}})
            return self.send({"success": True, "sessionId": "SESSION-77", "userId": "U7",
                              "channels": [{"channelCode": "c1", "title": "Main Stage"}]})
        if method == "Broadcaster.getAvailableEventsOfUser":
            return self.send({"success": True, "events": [{"channelId": "c1", "list": [{"eventId": "e1"}]}]})
        if method == "Broadcaster.getServer":
            # The test's own RTMP server when it named one in the mode file.
            mode = os.path.join(folder, "mode")
            if os.path.exists(mode):
                return self.send({"success": True, "serverUrl": open(mode).read().strip()})
            return self.send({"success": True, "serverUrl": "rtmp://127.0.0.1:1935/broadcaster/" + p.get("channelCode", "")})
        if method in ("Broadcaster.refreshSession", "Broadcaster.logout"):
            return self.send({"success": True})
        self.send({"success": False})

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def finish_request(self, request, address):
        try:
            if request.recv(1, socket.MSG_PEEK) == b"\x16":
                request = context.wrap_socket(request, server_side=True)
            self.RequestHandlerClass(request, address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try: request.close()
            except OSError: pass
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
