// A loopback HTTP server (Python) that plays the video service: broadcasts,
// streams, videos, categories and the channel from a state file, with the
// changes requests make kept in memory, paging of 50, and faults asked for by
// path; plus a client whose results are collected and handed back to it on
// the test's thread, as the settings window does on the main thread.
#pragma once

#include "gxDestinationTestSupport.h"
#include "silent_test_support.h"

#include "bJSON.h"
#include "gxVidmoorAPI_v3.h"
#include "gxVidmoorSettings.h"
#include "zRecord.h"
#include "zString.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vidmoor_test {

inline const char kServiceScript[] = R"PY(
import http.server, socketserver, sys, os, json, urllib.parse, time

folder = sys.argv[1]
state = json.load(open(os.path.join(folder, "state.json")))
B = state.get("broadcasts", [])
S = state.get("streams", [])
V = state.get("videos", {})
C = state.get("categories", [])
faults = state.get("faults", {})
polls = {"n": 0}

def page(items, q):
    start = int(q.get("pageToken", ["0"])[0] or 0)
    chunk = items[start:start + 50]
    answer = {"kind": "list", "items": chunk,
              "pageInfo": {"totalResults": len(items), "resultsPerPage": len(chunk)}}
    if start + 50 < len(items): answer["nextPageToken"] = str(start + 50)
    return answer

def find(items, i):
    for x in items:
        if x.get("id") == i: return x
    return None

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def send(self, status, body, ctype="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def handle_one(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        raw = self.rfile.read(n) if n else b""
        u = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(u.query)
        entry = {"m": self.command, "p": u.path, "q": u.query, "auth": self.headers.get("Authorization", ""),
                 "key": self.headers.get("X-VmData-Key", ""), "agent": self.headers.get("X-User-Agent", ""),
                 "type": self.headers.get("Content-Type", ""), "body": raw.decode("utf-8", "replace")}
        try:
            entry["json"] = json.loads(raw) if raw else None
        except Exception:
            entry["json"] = "INVALID"
        with open(os.path.join(folder, "requests.log"), "a") as f: f.write(json.dumps(entry) + "\n")
        fault = faults.get(self.command + " " + u.path)
        if fault:
            if fault.startswith("status:"):
                parts = fault.split(":") + ["backendError"]
                return self.send(int(parts[1]), {"error": {"errors": [{"reason": parts[2]}]}})
            if fault == "broken": return self.send(200, b"{\"items\": [ {\"id\": ")
            if fault == "cut":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "5000")
                self.end_headers()
                self.wfile.write(b"{\"items\": [")
                self.wfile.flush()
                time.sleep(0.2)
                self.close_connection = True
                return
        p, body = u.path, entry["json"] if isinstance(entry["json"], dict) else {}
        if p == "/vidmoor/v3/liveBroadcasts" and self.command == "GET":
            if "broadcastStatus" in q: return self.send(200, page(B, q))
            b = find(B, q["id"][0])
            if b and b["status"]["lifeCycleStatus"] == "testStarting":
                polls["n"] += 1
                if polls["n"] >= state.get("testing_after", 1): b["status"]["lifeCycleStatus"] = "testing"
            return self.send(200, {"items": [b] if b else []})
        if p == "/vidmoor/v3/liveBroadcasts" and self.command == "POST":
            body["id"] = "new%d" % len(B)
            body["kind"] = "vidmoor#liveBroadcast"
            body["status"]["lifeCycleStatus"] = "ready"
            B.append(body)
            return self.send(200, body)
        if p == "/vidmoor/v3/liveBroadcasts" and self.command == "PUT":
            return self.send(200, body)
        if p == "/vidmoor/v3/liveBroadcasts" and self.command == "DELETE":
            return self.send(204, b"")
        if p == "/vidmoor/v3/liveBroadcasts/bind":
            b = find(B, q["id"][0])
            if not b: return self.send(404, {"error": {"errors": [{"reason": "liveBroadcastNotFound"}]}})
            b["contentDetails"]["boundStreamId"] = q.get("streamId", [None])[0]
            return self.send(200, b)
        if p == "/vidmoor/v3/liveBroadcasts/transition":
            b = find(B, q["id"][0])
            to = q["broadcastStatus"][0]
            b["status"]["lifeCycleStatus"] = "testStarting" if to == "testing" else to
            return self.send(200, b)
        if p == "/vidmoor/v3/liveStreams" and self.command == "GET":
            if "id" in q:
                ids = q["id"][0].split(",")
                return self.send(200, page([s for s in S if s["id"] in ids], q))
            return self.send(200, page([s for s in S if s.get("mine", True)], q))
        if p == "/vidmoor/v3/liveStreams" and self.command == "POST":
            s = {"kind": "vidmoor#liveStream", "id": "stream%d" % len(S), "snippet": body.get("snippet", {}),
                 "cdn": dict(body.get("cdn", {}), ingestionInfo={"ingestionAddress": "rtmp://in.example/live2",
                 "backupIngestionAddress": "rtmp://backup.example/live2", "streamName": "key-%d" % len(S)})}
            S.append(s)
            return self.send(200, s)
        if p == "/vidmoor/v3/videos" and self.command == "GET":
            ids = q["id"][0].split(",")
            return self.send(200, page([dict(V[i], id=i) for i in ids if i in V], q))
        if p == "/vidmoor/v3/videos" and self.command == "PUT":
            return self.send(200, body)
        if p == "/vidmoor/v3/videoCategories":
            return self.send(200, {"items": C})
        if p == "/vidmoor/v3/channels":
            ch = state.get("channel")
            return self.send(200, {"items": [ch]} if ch else {"items": []})
        return self.send(404, {"error": {"errors": [{"reason": "notFound"}]}})
    do_GET = do_POST = do_PUT = do_DELETE = handle_one

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), H)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// One logged request.
struct Request {
    std::string method, path, query, auth, key, agent, type, body;
    bool validJSON = true;
    zRecord json;
};

class ServiceServer {
public:
    // Starts the service over the state (JSON text).
    ServiceServer(const std::filesystem::path& folder, const std::string& state) : fDir(folder) {
        std::filesystem::create_directories(fDir);
        std::filesystem::remove(fDir / "requests.log");
        std::ofstream(fDir / "state.json") << state;
        std::ofstream(fDir / "service.py") << kServiceScript;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (fDir / "service.py").c_str(), fDir.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        if (!in || !fgets(line, sizeof line, in)) ADD_FAILURE() << "python3 could not start the service";
        if (in) fclose(in);
        fPort = std::atoi(line);
        gxVidmoorSettings::Set(gxVidmoorSettings::kAPIEndpoint,
                               ("http://127.0.0.1:" + std::to_string(fPort)).c_str());
        gxVidmoorSettings::Set(gxVidmoorSettings::kDeveloperKey, "devkey123");
    }
    ~ServiceServer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        gxVidmoorSettings::Reset();
    }
    std::vector<Request> Requests() const {
        std::vector<Request> out;
        std::ifstream in(fDir / "requests.log");
        std::string line;
        while (std::getline(in, line)) {
            zRecord entry;
            if (!bJSON::RecordFromUTF8(entry, line.c_str())) continue;
            Request r;
            r.method = entry.AsCString("m", "");
            r.path = entry.AsCString("p", "");
            r.query = entry.AsCString("q", "");
            r.auth = entry.AsCString("auth", "");
            r.key = entry.AsCString("key", "");
            r.agent = entry.AsCString("agent", "");
            r.type = entry.AsCString("type", "");
            r.body = entry.AsCString("body", "");
            r.validJSON = std::string(entry.AsCString("json", "")) != "INVALID";
            if (!r.body.empty()) bJSON::RecordFromUTF8(r.json, r.body.c_str());
            out.push_back(std::move(r));
        }
        return out;
    }
    // "METHOD path" of every request, in order.
    std::vector<std::string> Trail() const {
        std::vector<std::string> out;
        for (const Request& r : Requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    int Port() const { return fPort; }

private:
    std::filesystem::path fDir;
    pid_t fPid = -1;
    int fPort = 0;
};

// A client whose results come to a collector; the sign-in is left out.
class TestClient : public gxVidmoorAPI_v3 {
public:
    explicit TestClient(silenttest::Collector& collector) : fCollector(collector) {
        LoginOAuth2(collector.ObserverID(), z4CC("oAu2"), true);
        zRecord login;
        login.SetInt32("error", 0);
        login.SetCString("OAuthAccessToken", "access-1");
        login.SetCString("OAuthRefreshToken", "refresh-1");
        SetLoginResults(&login);
    }
    // Hands every result to the client until a status ends the chain; the
    // last status ("Done", "Error", "UserProfile") or "timeout".
    std::string Run(int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fHandled >= fCollector.Count()) {
                fCollector.WaitFor(fHandled + 1, 1);
                continue;
            }
            zRecord message(fCollector.Message(fHandled++));
            const unsigned what = message.AsUInt32(zRecord::kWhatID, 0);
            zRecord* result = message.ChildCount() > 0 ? message.Child(0) : nullptr;
            HandleResponse(what, &message, result, nullptr);
            const zString s = status();
            const std::string text = s.Str() ? s.Str() : "";
            if (!text.empty()) statuses.push_back(text);
            if (text == kStatusDone || text == kStatusError || text == kStatusUser) return text;
        }
        return "timeout";
    }
    std::vector<std::string> statuses;

protected:
    void start_sign_in(int, const zRecord&, bool) override {}

private:
    silenttest::Collector& fCollector;
    size_t fHandled = 0;
};

} // namespace vidmoor_test
