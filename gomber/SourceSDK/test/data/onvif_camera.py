"""A small ONVIF camera for the tests: the media service (GetProfiles, GetStreamUri) behind a
WS-Security password digest, the device service's clock, and a WS-Discovery responder.

usage: onvif_camera.py <http port> <discovery port> <user> <password> [--bind ADDRESS]
                       [--hold ADDRESS] [--hold-while FILE] [--log FILE]

--bind: the HTTP address (127.0.0.1 unless given); --log: the local address of each SOAP request
is appended to FILE; --hold: requests that came to that local address are never answered;
--hold-while: while FILE exists requests wait (each is logged first), then are answered.
"""
import base64, hashlib, http.server, os, re, socket, sys, threading, time

HTTP_PORT, PROBE_PORT, USER, PASSWORD = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
OPTIONS = dict(zip(sys.argv[5::2], sys.argv[6::2]))
BIND, HOLD, LOG = OPTIONS.get("--bind", "127.0.0.1"), OPTIONS.get("--hold"), OPTIONS.get("--log")
HOLD_WHILE = OPTIONS.get("--hold-while")
LOG_LOCK = threading.Lock()
PROFILES = [("main", "Main Stream"), ("sub", "Sub Stream")]
ENVELOPE = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:trt="http://www.onvif.org/ver10/media/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema" '
            'xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:ter="http://www.onvif.org/ver10/error">'
            '<s:Body>%s</s:Body></s:Envelope>')
NOT_AUTHORIZED = ('<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>ter:NotAuthorized</s:Value>'
                  '</s:Subcode></s:Code><s:Reason><s:Text xml:lang="en">Sender not Authorized</s:Text></s:Reason>'
                  '</s:Fault>')


def field(body, name):
    match = re.search(r'<(?:\w+:)?%s[^>]*>([^<]*)</' % name, body)
    return match.group(1) if match else None


def authorized(body):
    user, digest, nonce, created = (field(body, n) for n in ("Username", "Password", "Nonce", "Created"))
    if user != USER or not digest or not nonce or not created:
        return False
    expected = hashlib.sha1(base64.b64decode(nonce) + created.encode() + PASSWORD.encode()).digest()
    return base64.b64encode(expected).decode() == digest


class Camera(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        local = self.connection.getsockname()[0]
        if LOG:
            with LOG_LOCK, open(LOG, "a") as log:
                log.write(local + "\n")
        if local == HOLD:
            threading.Event().wait()
        while HOLD_WHILE and os.path.exists(HOLD_WHILE):
            time.sleep(0.02)
        status, reply = 200, None
        if "GetSystemDateAndTime" in body:
            reply = ('<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time>'
                     '<tt:Hour>12</tt:Hour><tt:Minute>34</tt:Minute><tt:Second>56</tt:Second></tt:Time><tt:Date>'
                     '<tt:Year>2026</tt:Year><tt:Month>12</tt:Month><tt:Day>17</tt:Day></tt:Date></tt:UTCDateTime>'
                     '</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>')
        elif not authorized(body):
            status, reply = 400, NOT_AUTHORIZED
        elif "GetProfiles" in body:
            reply = "<trt:GetProfilesResponse>%s</trt:GetProfilesResponse>" % "".join(
                '<trt:Profiles token="%s" fixed="true"><tt:Name>%s</tt:Name></trt:Profiles>' % p for p in PROFILES)
        elif "GetStreamUri" in body:
            token = field(body, "ProfileToken")
            reply = ("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://127.0.0.1:8554/%s</tt:Uri>"
                     "</trt:MediaUri></trt:GetStreamUriResponse>" % token)
        else:
            status, reply = 400, '<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code></s:Fault>'
        data = (ENVELOPE % reply).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def discovery():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", PROBE_PORT))
    while True:
        data, sender = sock.recvfrom(65536)
        if b"Probe" not in data:
            continue
        probe_id = re.search(rb"<[^>]*MessageID>([^<]*)<", data)
        relates = probe_id.group(1).decode() if probe_id else ""
        # Datagrams that answer no probe of the client's: they must be ignored.
        for forged_id, name in (("uuid:not-your-probe", "Forged"), (None, "Unrelated")):
            forged = ('<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" '
                      'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
                      'xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing"><e:Header>%s</e:Header><e:Body>'
                      '<d:ProbeMatches><d:ProbeMatch><d:Scopes>onvif://www.onvif.org/name/%s</d:Scopes>'
                      '<d:XAddrs>http://127.0.0.1:%d/onvif/device_service</d:XAddrs></d:ProbeMatch></d:ProbeMatches>'
                      '</e:Body></e:Envelope>' % (
                          "<w:RelatesTo>%s</w:RelatesTo>" % forged_id if forged_id else "", name, HTTP_PORT))
            sock.sendto(forged.encode(), sender)
        reply = ('<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" '
                 'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
                 'xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing"><e:Header><w:RelatesTo>%s</w:RelatesTo></e:Header>'
                 '<e:Body><d:ProbeMatches><d:ProbeMatch>'
                 '<w:EndpointReference><w:Address>urn:uuid:0000-1111</w:Address></w:EndpointReference>'
                 '<d:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Lobby%%20Cam</d:Scopes>'
                 '<d:XAddrs>http://203.0.113.9/onvif/device_service http://127.0.0.1:%d/onvif/device_service</d:XAddrs>'
                 '</d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>' % (relates, HTTP_PORT))
        sock.sendto(reply.encode(), sender)


threading.Thread(target=discovery, daemon=True).start()
http.server.ThreadingHTTPServer((BIND, HTTP_PORT), Camera).serve_forever()
