// Shared pieces of the background-request tests: the core library booted, an
// observer that collects the messages posted to it on a handler thread of its
// own, and a Python HTTP and XML-RPC server on a loopback port of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

namespace silenttest {

inline std::string g_dir;

// Boots the core library for the tests of one file, with the trace log in a
// temporary folder of its own.
class BootEnv : public testing::Environment {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_silent_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_dir = tmpl;
        zTrace::Initialize((g_dir.substr(5) + "/trace.txt").c_str());
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        std::filesystem::remove_all(g_dir);
    }
};

// Keeps a copy of every message delivered to it.
class Collector : public zObserver {
public:
    Collector() : fHandler("silent test handler") {
        fHandler.AddObserver(this);
        fHandler.Run("silent test handler");
    }
    ~Collector() override {
        fHandler.RemoveObserver(ObserverID());
        fHandler.Stop();
    }
    void HandleMessage(unsigned int, zRecord* message, zRecord*, zRecord*) override {
        std::lock_guard<std::mutex> hold(fLock);
        fMessages.push_back(std::make_unique<zRecord>(*message));
        fChanged.notify_all();
    }
    // Waits (generously) until n messages arrived.
    bool WaitFor(size_t n, int seconds = 60) {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(seconds), [&] { return fMessages.size() >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(fLock);
        return fMessages.size();
    }
    // Message i (valid while the collector lives).
    zRecord& Message(size_t i) {
        std::lock_guard<std::mutex> hold(fLock);
        return *fMessages.at(i);
    }

private:
    zObserverHandler fHandler;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::unique_ptr<zRecord>> fMessages;
};

// The peer: an HTTP server (Python's http.server) whose paths answer in the
// ways the tests need, and an XML-RPC endpoint (Python's xmlrpc.server) on
// the same port. Every request is logged to requests.log in the folder, which
// each server starts empty (tests share the folder).
inline const char kServerScript[] = R"PY(
import http.server, socketserver, sys, time, os, xmlrpc.server, xmlrpc.client, base64

folder = sys.argv[1]
rpc = xmlrpc.server.SimpleXMLRPCDispatcher(allow_none=True, encoding="utf-8")
def SendLog(app, version, log):
    text = base64.b64decode(log).decode("utf-8", "replace")
    open(os.path.join(folder, "sendlog.txt"), "w").write("%s|%s|%s" % (app, version, text))
    return 1
def Echo(*args): return list(args)
def Fail(code): raise xmlrpc.client.Fault(code, "asked to fail")
def Slow(seconds):
    time.sleep(seconds)
    return 1
for f in (SendLog, Echo, Fail, Slow): rpc.register_function(f)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def note(self, body=b""):
        with open(os.path.join(folder, "requests.log"), "a") as f:
            f.write("%s %s %s %s\n" % (self.command, self.path, self.headers.get("X-Test", "-"), body.decode("utf-8", "replace")))
    def send(self, status, body, ctype="text/plain", length=True, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for k, v in extra: self.send_header(k, v)
        if length: self.send_header("Content-Length", str(len(body)))
        else: self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if not length: self.close_connection = True
    def body(self):
        n = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(n) if n else b""
    def answer(self):
        data = self.body()
        self.note(data)
        p = self.path
        if p.startswith("/rpc"):
            reply = rpc._marshaled_dispatch(data)
            return self.send(200, reply, "text/xml")
        if p == "/xml": return self.send(200, b"<Doc kind='a'><Item>one</Item></Doc>", "text/xml")
        if p == "/xml-charset": return self.send(200, b"<Doc kind='b'/>", "application/xml; charset=utf-8")
        if p == "/xml-nolength": return self.send(200, b"<Doc kind='c'/>", "text/xml", length=False)
        if p == "/xml-broken": return self.send(200, b"<Doc><open></Doc>", "text/xml")
        if p == "/text": return self.send(200, b"plain words", "text/plain")
        if p == "/echo": return self.send(200, ("%s:%s:%s" % (self.command, self.headers.get("X-Test", "-"), data.decode())).encode())
        if p.startswith("/status/"): return self.send(int(p[8:]), b"{\"error\":\"no such thing\"}", "application/json")
        if p == "/redirect": return self.send(302, b"", extra=(("Location", "/text"),))
        if p == "/big": return self.send(200, b"x" * (8 << 20))
        if p == "/slow":
            time.sleep(30)
            return self.send(200, b"late")
        if p == "/cut":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"partial body")
            self.wfile.flush()
            time.sleep(0.2)
            self.close_connection = True
            return
        if p.startswith("/files/") or os.path.exists(os.path.join(folder, "files", p.replace("/", "_"))):
            name = os.path.join(folder, "files", os.path.basename(p) if p.startswith("/files/") else p.replace("/", "_"))
            if not os.path.exists(name): return self.send(404, b"missing")
            if os.path.exists(name + ".delay"): time.sleep(float(open(name + ".delay").read()))
            ctype = open(name + ".type").read() if os.path.exists(name + ".type") else "text/xml"
            return self.send(200, open(name, "rb").read(), ctype)
        return self.send(404, b"unknown path")
    do_GET = do_POST = do_PUT = do_DELETE = answer

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class PyServer {
public:
    // Starts the server in the folder (which must exist); Port() is 0 on failure.
    explicit PyServer(const std::string& folder) : fFolder(folder) {
        std::filesystem::create_directories(folder + "/files");
        std::filesystem::remove(folder + "/requests.log");
        const std::string script = folder + "/server.py";
        std::ofstream(script) << kServerScript;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[64] = {0};
        if (in && fgets(line, sizeof line, in)) fPort = std::atoi(line);
        if (in) fclose(in);
    }
    ~PyServer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    int Port() const { return fPort; }
    std::string URL(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(fPort) + path;
    }
    std::string Log() const {
        std::ifstream in(fFolder + "/requests.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Serves the bytes at the path (any path, or /files/<name>) with the
    // content type, after a delay in seconds when one is given.
    void Serve(std::string path, const std::string& bytes, const std::string& type, double delay = 0) const {
        if (path.rfind("/files/", 0) == 0) path = path.substr(7);
        for (char& c : path)
            if (c == '/') c = '_';
        std::ofstream(fFolder + "/files/" + path, std::ios::binary) << bytes;
        std::ofstream(fFolder + "/files/" + path + ".type") << type;
        if (delay > 0)
            std::ofstream(fFolder + "/files/" + path + ".delay") << delay;
        else
            std::remove((fFolder + "/files/" + path + ".delay").c_str());
    }
    // How many requests named the path so far.
    int Requests(const std::string& path) const {
        std::istringstream log(Log());
        std::string line;
        int n = 0;
        while (std::getline(log, line)) {
            std::istringstream words(line);
            std::string method, target;
            words >> method >> target;
            if (target == path) ++n;
        }
        return n;
    }

    PyServer(const PyServer&) = delete;
    PyServer& operator=(const PyServer&) = delete;

private:
    std::string fFolder;
    pid_t fPid = -1;
    int fPort = 0;
};

} // namespace silenttest
