# Plays the social service over HTTPS on loopback: OAuth 1.0a PIN sign-in and
# signed timeline requests, each signature checked as the service checks it.
# argv: folder (server.pem, server.key; "mode" file read at every request;
# requests are logged to requests.log). Prints its port.
import hashlib, hmac, base64, http.server, json, os, socketserver, ssl, sys, time, urllib.parse

folder = sys.argv[1]
CONSUMER_KEY = "ck0123456789abcdefghijklm"
CONSUMER_SECRET = "cs0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL"
PIN = "7654321"
request_tokens = {}  # token -> secret
access_tokens = {"AT-STORED": "ATS-STORED"}
counter = [0]
STATUSES = 120  # ids 1000 .. 1119, newest has the highest id

def q(s):
    return urllib.parse.quote(s, safe="~")

def mode():
    try:
        with open(os.path.join(folder, "mode")) as f:
            return f.read().strip()
    except OSError:
        return "normal"

def status(i):
    text = "post %d about cats &amp; dogs" % i
    if i % 3 == 0: text = "Post %d with CAT emoji \U0001F408" % i
    return {"id_str": str(i), "id": i, "created_at": "Wed Aug 27 13:%02d:%02d +0000 2008" % (i // 60 % 60, i % 60),
            "text": text, "lang": "en", "retweet_count": i % 7, "favorite_count": 2,
            "user": {"name": "Author %d" % (i % 5), "screen_name": "author%d" % (i % 5),
                     "profile_image_url": "https://img.example/%d.png" % (i % 5), "utc_offset": 3600,
                     "time_zone": "Europe"}}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass

    def send(self, code, body, ctype="application/json", headers=()):
        if isinstance(body, str): body = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers: self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def log(self, text):
        with open(os.path.join(folder, "requests.log"), "a") as f:
            f.write(text + "\n")

    # The oauth_ parameters of the header after checking the signature; None when it fails.
    def verify(self, method, path, query):
        header = self.headers.get("Authorization", "")
        if not header.startswith("OAuth "): return None, "no OAuth header"
        oauth = {}
        for part in header[6:].split(","):
            k, _, v = part.strip().partition("=")
            oauth[urllib.parse.unquote(k)] = urllib.parse.unquote(v.strip('"'))
        for needed in ("oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                       "oauth_timestamp", "oauth_version"):
            if needed not in oauth: return None, "missing " + needed
        if oauth["oauth_consumer_key"] != CONSUMER_KEY: return None, "wrong consumer key"
        if oauth["oauth_signature_method"] != "HMAC-SHA1": return None, "wrong method"
        if abs(int(oauth["oauth_timestamp"]) - time.time()) > 300: return None, "stale timestamp"
        token = oauth.get("oauth_token", "")
        secret = request_tokens.get(token) if token.startswith("rq") else access_tokens.get(token, "")
        if token and secret is None: return None, "unknown token"
        params = [(k, v) for k, v in oauth.items() if k != "oauth_signature"] + query
        norm = "&".join("%s=%s" % kv for kv in sorted((q(k), q(v)) for k, v in params))
        host = self.headers["Host"]
        base = "&".join([method, q("https://" + host + path), q(norm)])
        key = (q(CONSUMER_SECRET) + "&" + q(secret or "")).encode()
        expected = base64.b64encode(hmac.new(key, base.encode(), hashlib.sha1).digest()).decode()
        if not hmac.compare_digest(expected, oauth["oauth_signature"]): return None, "bad signature"
        return oauth, "ok"

    def do_POST(self): self.handle_any("POST")
    def do_GET(self): self.handle_any("GET")

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        oauth, why = self.verify(method, url.path, query)
        self.log("%s %s %s %s" % (method, url.path, url.query, why))
        if oauth is None:
            return self.send(401, json.dumps({"errors": [{"code": 32, "message": "Could not authenticate you."}]}))
        if url.path == "/oauth/request_token" and method == "POST":
            if oauth.get("oauth_callback") != "oob": return self.send(400, "callback")
            counter[0] += 1
            token, secret = "rq%d" % counter[0], "rqs%d" % counter[0]
            request_tokens[token] = secret
            return self.send(200, "oauth_token=%s&oauth_token_secret=%s&oauth_callback_confirmed=true" %
                             (token, secret), "application/x-www-form-urlencoded")
        if url.path == "/oauth/access_token" and method == "POST":
            token = oauth.get("oauth_token", "")
            if token not in request_tokens or oauth.get("oauth_verifier") != PIN:
                return self.send(401, "Invalid request token or verifier", "text/plain")
            del request_tokens[token]
            counter[0] += 1
            access = "at%d-%s" % (counter[0], os.urandom(8).hex())
            secret = "ats%d-%s" % (counter[0], os.urandom(12).hex())
            access_tokens[access] = secret
            with open(os.path.join(folder, "issued.log"), "a") as f:
                f.write("%s %s\n" % (access, secret))
            return self.send(200, "oauth_token=%s&oauth_token_secret=%s&user_id=77&screen_name=DaroVero" %
                             (access, secret), "application/x-www-form-urlencoded")
        if oauth.get("oauth_token", "") not in access_tokens:
            return self.send(401, json.dumps({"errors": [{"code": 89, "message": "Invalid or expired token."}]}))
        m = mode()
        if m == "ratelimit":
            return self.send(429, json.dumps({"errors": [{"code": 88, "message": "Rate limit exceeded"}]}),
                             headers=[("x-rate-limit-limit", "15"), ("x-rate-limit-remaining", "0"),
                                      ("x-rate-limit-reset", "1900000000")])
        if m == "ratelimit-bare":
            return self.send(429, "Too Many Requests", "text/plain", headers=[("x-rate-limit-reset", "1900000123")])
        if m == "expired":
            return self.send(401, json.dumps({"errors": [{"code": 89, "message": "Invalid or expired token."}]}))
        if m == "error500": return self.send(500, "<html><body>Internal error</body></html>", "text/html")
        if m == "notjson": return self.send(200, "this is not json", "text/plain")
        if m == "nested": return self.send(200, "[" * 100000 + "]" * 100000)
        if m == "huge":
            body = json.dumps([status(1000)] * 60000)  # about 24 MB
            return self.send(200, body)
        if m == "wrongtypes":
            return self.send(200, json.dumps([{"id_str": 5, "text": ["x"], "user": "nobody", "created_at": 7},
                                              "just text", 12, None, {"id_str": "1001", "text": "fine"}]))
        if m == "badutf8":
            body = json.dumps([{"id_str": "2001", "text": "@@BAD@@ cat \U0001F600", "created_at": "x",
                                "user": {"screen_name": "u"}}], ensure_ascii=False).encode()
            return self.send(200, body.replace(b"@@BAD@@", b"bad \xff\xfe bytes"))
        if m == "cut":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b'[{"id_str":"1","text":"half')
            self.wfile.flush()
            self.close_connection = True
            return
        if m == "hang":
            time.sleep(60)
            return
        args = dict(query)
        since = int(args.get("since_id", "0") or 0)
        most = int(args.get("max_id", "99999999") or 99999999)
        count = int(args.get("count", "20"))
        ids = [i for i in range(1000 + STATUSES - 1, 999, -1) if since < i <= most][:count]
        if url.path == "/1.1/search/tweets.json":
            word = args.get("q", "").lower()
            hits = [status(i) for i in ids if word in status(i)["text"].lower()]
            return self.send(200, json.dumps({"statuses": hits, "search_metadata": {}}))
        if url.path in ("/1.1/statuses/home_timeline.json", "/1.1/statuses/user_timeline.json",
                        "/1.1/favorites/list.json"):
            return self.send(200, json.dumps([status(i) for i in ids]))
        return self.send(404, json.dumps({"errors": [{"code": 34, "message": "Sorry, that page does not exist"}]}))

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
server = Server(("127.0.0.1", 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
