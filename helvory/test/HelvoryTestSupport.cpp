#include "HelvoryTestSupport.h"

#include "HalvaneProcess.h"
#include "appkit/akAlert.h"
#include "appkit/akApplication.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace helvorytest {

namespace {

int answer(const akAlert& alert) {
    Alerts().emplace_back(alert.MessageText(), alert.InformativeText());
    return akAlert::kFirstButtonReturn;
}

const char kServer[] = R"PY(
import http.server, json, os, sys
folder = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(folder, "body"), "wb") as f:
            f.write(body)
        with open(os.path.join(folder, "headers.json"), "w") as f:
            json.dump({"path": self.path, "headers": dict(self.headers.items())}, f)
        if self.path == "/halvane":
            self.reply(200, b'{"Success":true}')
        elif self.path == "/blank":
            self.reply(200, b'{"Success": true}')
        else:
            self.reply(500, b"<html><body><h1>500 Internal Server Error</h1></body></html>")
    def reply(self, status, data):
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
)PY";

const char kInspector[] = R"PY(
import email.parser, email.policy, io, json, os, sys, time, zipfile
def zip_facts(data, prefix=""):
    z = zipfile.ZipFile(io.BytesIO(data))
    print(prefix + "tested=" + str(z.testzip()))
    print(prefix + "entries=" + "|".join(sorted(z.namelist())))
    for info in z.infolist():
        print(prefix + "date:" + info.filename + "=" + "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time)
        print(prefix + "method:" + info.filename + "=" + str(info.compress_type))
        print(prefix + "entry:" + info.filename + "=" + json.dumps(z.read(info).decode("utf-8", "replace")))
if sys.argv[1] == "zip":
    zip_facts(open(sys.argv[2], "rb").read())
else:
    folder = sys.argv[2]
    stored = json.load(open(os.path.join(folder, "headers.json")))
    headers = {k.lower(): v for k, v in stored["headers"].items()}
    print("path=" + stored["path"])
    print("user-agent=" + headers.get("user-agent", ""))
    print("content-type=" + headers.get("content-type", ""))
    body = open(os.path.join(folder, "body"), "rb").read()
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + headers["content-type"].encode() + b"\r\n\r\n" + body)
    print("multipart=" + str(message.is_multipart()) + " defects=" + str(len(message.defects)))
    order = []
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_filename()
        payload = part.get_payload(decode=True)
        if filename is None:
            order.append(name)
            print("field:" + name + "=" + json.dumps(payload.decode("utf-8")))
        else:
            print("file:name=" + name)
            print("file:filename=" + filename)
            print("file:type=" + part.get_content_type())
            zip_facts(payload, "file:")
    print("fields=" + ",".join(order))
)PY";

} // namespace

void CatchAlerts() {
    if (!akApplication::Shared()) akApplication::Initialize(new akApplication);
    akAlert::SetResponderForTesting(answer);
    Alerts().clear();
}

std::vector<std::pair<std::string, std::string>>& Alerts() {
    static std::vector<std::pair<std::string, std::string>> seen;
    return seen;
}

Sandbox::Sandbox() {
    char name[] = "/tmp/helvory_test_XXXXXX";
    dir = mkdtemp(name);
    logs = dir + "/state";
    config = dir + "/config";
    tmp = dir + "/tmp";
    for (const std::string& d : {logs, config, tmp, dir + "/home"})
        fs::create_directories(d);
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_STATE_HOME", logs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    // The main application's trace log lies in /tmp under a name a run may choose.
    const std::string traceName = "helvory_test_trace_" + fs::path(dir).filename().string() + ".txt";
    setenv("HALVANE_TRACE_LOG_NAME", traceName.c_str(), 1);
    trace = "/tmp/" + traceName;
}

Sandbox::~Sandbox() {
    std::error_code ec;
    fs::remove(trace, ec);
    fs::remove_all(dir, ec);
    for (const char* v : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "TMPDIR", "HALVANE_TRACE_LOG_NAME"})
        unsetenv(v);
}

void Sandbox::Write(const std::string& path, const std::string& text, double ageSeconds) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    SetAge(path, ageSeconds);
}

void Sandbox::SetAge(const std::string& path, double ageSeconds) {
    const double when = double(time(nullptr)) - ageSeconds;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string Sandbox::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ReportServer::ReportServer(const std::string& folder) : fFolder(folder) {
    fs::create_directories(folder);
    std::ofstream(folder + "/server.py") << kServer;
    fPid = halvane_test::SpawnQuiet({"python3", folder + "/server.py", folder});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        const std::string port = Sandbox::Read(folder + "/port");
        if (!port.empty()) {
            fPort = std::atoi(port.c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ReportServer::~ReportServer() {
    halvane_test::StopChild(fPid);
}

std::string ReportServer::URL(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(fPort) + path;
}

std::map<std::string, std::string> Inspect(const std::string& sandbox, const std::string& what) {
    const std::string script = sandbox + "/inspect.py";
    std::ofstream(script) << kInspector;
    int status = 0;
    const std::string out = halvane_test::OutputOf("python3 " + script + " " + what + " 2>&1", &status);
    std::map<std::string, std::string> facts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            facts["unparsed"] += line + "\n";
            continue;
        }
        facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (status != 0) facts["failed"] = out;
    return facts;
}

} // namespace helvorytest
