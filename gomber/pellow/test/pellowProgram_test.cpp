// The program as receivers meet it: Glimmerpost serving a private X server on
// loopback, called by Python's xmlrpc.client and by a raw HTTP client that
// reads the multipart reply the way a receiver does.
#include "pellow_env.h"
#include "pellow_rpc_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

using namespace pellowtest;

namespace {

constexpr unsigned long kGreen = 0x00FF00, kBlue = 0x0000FF;

// One call per run: prints "status", "header NAME=VALUE", "attr NAME=VALUE",
// "part INDEX TYPE ID FILE" and checks of the framing as "check NAME=0|1".
const char kClient[] = R"PY(
import http.client, sys, xmlrpc.client, xml.etree.ElementTree as ET
port, method, arg, outdir = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
if method == "proxy":
    p = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
    print("check connection=%d" % (p.CheckConnection() == "1.0.5"))
    print("check maxrect=%d" % (tuple(p.Snapshot_MaximumRect()) == (1280, 720)))
    try:
        p.SnapshotMouse({"mouse_id": 0})
        print("check fault=0")
    except xmlrpc.client.Fault as f:
        print("check fault=%d" % (f.faultCode == -1 and f.faultString == "Error executing method"))
    try:
        p.NoSuchMethod()
        print("check unknown=0")
    except xmlrpc.client.ProtocolError:
        print("check unknown=0")
    except Exception:
        # The not-found page is no XML-RPC answer: the client cannot read it.
        print("check unknown=1")
    for verb, body in (("GET", None), ("POST", b"<nothing/>")):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request(verb, "/", body)
        page = c.getresponse().read()
        print("check notfound%s=%d" % (verb, b"Not Found" in page))
    sys.exit(0)
body = xmlrpc.client.dumps(({"quality": "normal", "sequence_id": int(arg)},), method).encode()
c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
c.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
r = c.getresponse()
data = r.read()
print("status %d %s" % (r.status, r.version))
for k, v in r.getheaders():
    print("header %s=%s" % (k, v))
print("check length=%d" % (int(r.getheader("Content-Length")) == len(data)))
ctype = r.getheader("Content-Type")
if ctype.startswith("multipart/related"):
    boundary = ctype.split("boundary=")[1].encode()
    print("check ends=%d" % data.endswith(b"--" + boundary + b"--"))
    chunks = data.split(b"--" + boundary)
    parts = [ch[2:-2] for ch in chunks[1:-1]]
else:
    parts = [b"\r\n\r\n" + data]
for i, part in enumerate(parts):
    head, _, payload = part.partition(b"\r\n\r\n")
    headers = dict(line.split(": ", 1) for line in head.decode().split("\r\n") if line)
    if i == 0:
        root = ET.fromstring(payload)
        print("check element=%d" % (root.tag == "response" and payload.endswith(b"\n")))
        for k, v in root.attrib.items():
            print("attr %s=%s" % (k, v))
        continue
    name = "%s/part%d" % (outdir, i)
    open(name, "wb").write(payload)
    print("part %d %s %s %s" % (i, headers.get("Content-Type"), headers.get("Content-ID"), name))
)PY";

struct Result {
    std::map<std::string, std::string> values; // "attr x", "check y", "header z", "status"
    std::vector<std::vector<std::string>> parts;
    std::string Get(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? "<none>" : it->second;
    }
};

class PellowProgram : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DisplayName().empty());
        char dir[] = "/tmp/pellow_prog_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fDir = dir;
        std::ofstream(fDir + "/client.py") << kClient;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(PELLOW_GLIMMERPOST, "Glimmerpost", "--port", "0", "--display", DisplayName().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[128] = {};
        ASSERT_TRUE(in && fgets(line, sizeof line, in)) << "Glimmerpost did not start";
        ASSERT_EQ(std::sscanf(line, "listening on port %d", &fPort), 1) << line;
        fclose(in);
    }
    void TearDown() override {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            int status = 0;
            waitpid(fPid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end cleanly";
        }
        if (fDir.size() > 5) std::system(("rm -rf '" + fDir + "'").c_str());
    }
    Result Run(const char* method, const std::string& arg) {
        Result result;
        // The system's interpreter when there is one: it starts faster than wrappers found on the path.
        const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        const std::string command = python + " '" + fDir + "/client.py' " + std::to_string(fPort) + " " +
                                    method + " " + arg + " '" + fDir + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (!p) return result;
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, p)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "part") {
                std::vector<std::string> fields;
                for (std::string w; words >> w;)
                    fields.push_back(w);
                result.parts.push_back(fields);
            } else if (kind == "status") {
                result.values["status"] = line.substr(7);
            } else {
                const size_t eq = line.find('=');
                if (eq == std::string::npos) {
                    result.values["error"] += line + "\n";
                    continue;
                }
                result.values[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        EXPECT_EQ(pclose(p), 0) << result.Get("error");
        return result;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string fDir;
    pid_t fPid = -1;
    int fPort = 0;
};

TEST_F(PellowProgram, ReceiversGetTheScreenAndThenItsChanges) {
    Painter painter(DisplayName());
    ASSERT_TRUE(painter.Ok());
    Window w = painter.Open(200, 100, 320, 240, kGreen);

    Result proxy = Run("proxy", "0");
    for (const char* check : {"check connection", "check maxrect", "check fault", "check unknown",
                              "check notfoundGET", "check notfoundPOST"})
        EXPECT_EQ(proxy.Get(check), "1") << check << proxy.Get("error");

    Result r = Run("SnapshotByDiffs", "0");
    EXPECT_EQ(r.Get("status"), "200 11");
    EXPECT_EQ(r.Get("header Connection"), "Keep-Alive");
    EXPECT_EQ(r.Get("header Server"), "quor_httpd/0.1.0");
    EXPECT_EQ(r.Get("header MIME-Version"), "1.0");
    EXPECT_EQ(r.Get("header Content-Type"), "multipart/related;boundary=IjgjUbgkkxij_5734ra124vuktu9d");
    EXPECT_EQ(r.Get("check length"), "1");
    EXPECT_EQ(r.Get("check ends"), "1");
    EXPECT_EQ(r.Get("check element"), "1");
    EXPECT_EQ(r.Get("attr next_sequence_id"), "3");
    EXPECT_EQ(r.Get("attr section_rect_1"), "0,0,1279,719");
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0][1], "image/jpg");
    EXPECT_EQ(r.parts[0][2], "<id_snapshot_image>");
    Decoded full;
    ASSERT_TRUE(DecodeJPEG(ReadAll(r.parts[0][3]), full));
    ASSERT_EQ(full.width, 1280);
    EXPECT_TRUE(Near(full.At(300, 719 - 200), kGreen));

    // A change reaches the receiver in a later reply (a tile, or a whole picture when changes merge).
    std::string next = r.Get("attr next_sequence_id");
    painter.Fill(w, 100, 100, 30, 30, kBlue); // screen 300,200 to 329,229
    bool tile = false;
    for (int i = 0; i < 50 && !tile; ++i) {
        r = Run("SnapshotByDiffs", next);
        ASSERT_EQ(r.Get("check length"), "1");
        EXPECT_EQ(r.Get("check element"), "1");
        // Nothing attached: a bare response element.
        if (r.parts.empty()) {
            EXPECT_EQ(r.Get("header Content-Type"), "text/xml");
        }
        next = r.Get("attr next_sequence_id");
        for (size_t k = 0; k < r.parts.size(); ++k) {
            const std::string key = "attr section_rect_" + std::to_string(k + 1);
            int left = 0, top = 0, right = 0, bottom = 0;
            if (std::sscanf(r.Get(key).c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom) != 4) continue;
            Decoded p;
            ASSERT_TRUE(DecodeJPEG(ReadAll(r.parts[k][3]), p));
            EXPECT_EQ(p.width, right - left + 1);
            if (left <= 310 && top <= 210 && right >= 320 && bottom >= 220 &&
                Near(p.At(315 - left, bottom - 215), kBlue))
                tile = true;
        }
    }
    EXPECT_TRUE(tile) << "no tile with the change arrived";
    painter.Close(w);
}

} // namespace
