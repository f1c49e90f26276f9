// The companion client against a local XML-RPC server (Python, on loopback)
// that answers as the companion does: the version check and its polling, the
// capture menus turned into a popup, and the chosen item sent back.
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "bAssetManager.h"
#include "cXMLRPC.h"
#include "eAppInfo.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "roBufferGroup.h"
#include "zSocket.h"
#include "zString.h"
#include "gxGlimmerpost.h"
#include "zBoot.h"
#include "zRecord.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers each method with the file "<method>.xml" of its folder (an empty
// reply when there is none) and logs every request body.
const char kServer[] = R"PY(
import http.server, sys, os, re
folder = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        with open(os.path.join(folder, "requests.log"), "a") as f: f.write(body.replace("\n", " ") + "\n")
        m = re.search(r"<methodName>([^<]*)</methodName>", body)
        name = os.path.join(folder, (m.group(1) if m else "none") + ".xml")
        reply = open(name, "rb").read() if os.path.exists(name) else b""
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
# With a second argument the server keeps connections open (HTTP/1.1) and
# closes one after that many seconds of quiet, as the companion does.
if len(sys.argv) > 2:
    H.protocol_version = "HTTP/1.1"
    H.timeout = float(sys.argv[2])
server = http.server.HTTPServer(("127.0.0.1", 0), H)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class CompanionServer {
public:
    // With quietSeconds, connections are kept open until so long without a request.
    explicit CompanionServer(const fs::path& folder, const char* quietSeconds = nullptr) : fDir(folder) {
        fs::create_directories(fDir);
        std::ofstream(fDir / "server.py") << kServer;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (fDir / "server.py").c_str(), fDir.c_str(), quietSeconds,
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        if (!in || !fgets(line, sizeof line, in)) ADD_FAILURE() << "python3 could not start the server";
        if (in) fclose(in);
        fPort = std::atoi(line);
    }
    ~CompanionServer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(fPort); }
    int port() const { return fPort; }
    void answer(const char* method, const std::string& xml) {
        std::ofstream(fDir / (std::string(method) + ".xml")) << xml;
    }
    void version(const char* text) {
        answer("CheckConnection",
               std::string("<?xml version=\"1.0\"?><methodResponse><params><param><value><string>") + text +
                   "</string></value></param></params></methodResponse>");
    }
    std::vector<std::string> requests() const {
        std::ifstream in(fDir / "requests.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    fs::path fDir;
    pid_t fPid = -1;
    int fPort = 0;
};

const char kMenus[] = R"(<?xml version="1.0"?><methodResponse><params><param><record>
  <menu title="Screen" checked="1" id="net.orvelle.glimmerpost.screendevice">
    <item title="Main display" checked="1"/>
    <item title="Choose region" checked="0" options="4"/>
  </menu>
  <menu title="Region only" id="net.orvelle.glimmerpost.screendevice">
    <item title="Choose region" options="4"/>
  </menu>
  <menu title="Windows" checked="0" id="net.orvelle.glimmerpost.windows">
    <item title="Editor" checked="0"/>
    <item checked="1"/>
    <item title="Region-like" options="4"/>
  </menu>
  <menu title="Empty" id="x"/>
</record></param></params></methodResponse>)";

class GlimmerpostTest : public testing::Test {
protected:
    static void SetUpTestSuite() { zBoot::Startup(); }
    void SetUp() override {
        char tmpl[] = "/tmp/gxglimmerpost_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        server = std::make_unique<CompanionServer>(dir / "server");
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<CompanionServer> server;
};

TEST(GlimmerpostVersions, OnlyVersionsFromOnePointZeroPointFiveAreAccepted) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"1.0.5", true},  {"1.1.0", true}, {"2.0.0", true}, {"10.0.0", true}, {"1.0.4", false},
                 {"0.9.9", false}, {"1.0", false},  {"", false},     {"a.b.c", false}, {"0.99.99", false}};
    for (const auto& c : cases)
        EXPECT_EQ(gxGlimmerpost::IsAcceptedVersion(c.text), c.accepted) << c.text;
    EXPECT_FALSE(gxGlimmerpost::IsAcceptedVersion(nullptr));
}

TEST(GlimmerpostAddresses, TheLocalCompanionIsRecognised) {
    EXPECT_STREQ(gxGlimmerpost::DefaultURL(), "http://127.0.0.1:7272");
    EXPECT_TRUE(gxGlimmerpost::IsAddressLocal("http://127.0.0.1:7272"));
    EXPECT_TRUE(gxGlimmerpost::IsAddressLocal("x http://127.0.0.1:7272/RPC2"));
    EXPECT_FALSE(gxGlimmerpost::IsAddressLocal("http://192.0.2.55:7272"));
    EXPECT_FALSE(gxGlimmerpost::IsAddressLocal(nullptr));
}

// The companion on this machine may be known under the loopback address or
// under the machine's own; either asset is the one, and no second is added.
TEST_F(GlimmerpostTest, TheCompanionsAssetIsFoundUnderEitherAddress) {
    zString ip;
    ASSERT_EQ(zSocket::GetLocalIPAddress(nullptr, ip), 0);
    ASSERT_GT(ip.Length(), 0);
    gxDocument::RegisterKeyNames();
    assets_test::FactoryRig rig;
    const std::string own = "http://" + std::string(ip.Str()) + ":7272";
    for (const std::string& url : {std::string("http://127.0.0.1:7272"), own}) {
        SCOPED_TRACE(url);
        auto* basket = new gxBasket;
        eAppInfo* info = new eAppInfo;
        basket->document = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(basket->document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        bAssetManager& assets = *basket->document->AssetManager();
        rig.mold->Set(url, {{assets_test::Video()}});
        int asset = 0;
        ASSERT_EQ(assets.AddAsset(assets_test::Describe("rpc", url.c_str(), "Screen", "screen"), &asset, nullptr,
                                  false),
                  0);
        const int before = assets.CountAssets(0);
        EXPECT_EQ(gxGlimmerpost::AssetIDForBasket(*basket), asset);
        EXPECT_EQ(assets.CountAssets(0), before) << "no second companion asset";
        basket->Release();
    }
}

TEST_F(GlimmerpostTest, ARunningCompanionMustBeNewEnough) {
    const struct {
        const char* version;
        bool running;
    } cases[] = {{"1.0.5", true}, {"1.0.4", false}, {"2.3.1", true}};
    for (const auto& c : cases) {
        server->version(c.version);
        cXMLRPC client(server->url().c_str(), 2.0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(gxGlimmerpost::IsRunning(client, 3.0), c.running) << c.version;
        // A refused version ends the polling at once.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.version;
    }
    EXPECT_NE(server->requests().back().find("<methodName>CheckConnection</methodName>"), std::string::npos);
}

// The states (as /proc/net/tcp writes them) of this machine's connections to
// the loopback port: "01" established, "08" closed by the peer but not here.
std::vector<std::string> connection_states_to(int port) {
    std::vector<std::string> states;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the titles
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer == remote && (state == "01" || state == "08")) states.push_back(state);
    }
    return states;
}

// The companion closes a connection after a quiet while (the program after a
// minute). A version check that kept its end open would wait in CLOSE-WAIT
// from then on, for as long as Halvane runs: the check closes its end itself.
TEST_F(GlimmerpostTest, TheVersionCheckLeavesNoConnectionOpen) {
    server.reset();
    server = std::make_unique<CompanionServer>(dir / "keeping", "1");
    server->version("1.0.5");
    {
        cXMLRPC client(server->url().c_str(), 2.0);
        ASSERT_TRUE(gxGlimmerpost::IsRunning(client, 3.0));
    }
    std::vector<std::string> held;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(held = connection_states_to(server->port())).empty() &&
           std::chrono::steady_clock::now() < deadline)
        usleep(100000);
    std::string shown;
    for (const std::string& state : held)
        shown += " " + state;
    EXPECT_TRUE(held.empty()) << "connections to the companion still open here (states" << shown
                              << "; 08 is CLOSE-WAIT)";
}

TEST_F(GlimmerpostTest, ACompanionThatDoesNotAnswerIsPolledUntilTheTimeout) {
    // Nothing listens on this port: every call fails, the polling goes on.
    cXMLRPC client("http://127.0.0.1:1", 0.5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gxGlimmerpost::IsRunning(client, 1.0));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::seconds(5));
    // An answer that is no XML-RPC counts as no answer: the server has no reply for the method.
    cXMLRPC silent(server->url().c_str(), 1.0);
    EXPECT_FALSE(gxGlimmerpost::IsRunning(silent, 0.5));
    EXPECT_GE(server->requests().size(), 2u) << "polled again";
}

TEST_F(GlimmerpostTest, MenusBecomeAPopupAndTheChosenItemIsSentBack) {
    server->answer("GetMenus", kMenus);
    server->answer(
        "SetSourceFromMenuItem",
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><boolean>1</boolean></value></param>"
        "</params></methodResponse>");
    cXMLRPC client(server->url().c_str(), 2.0);
    zRecord menus;
    ASSERT_TRUE(gxGlimmerpost::GetMenus(client, menus));
    ASSERT_EQ(menus.ChildCount(), 4);

    const struct {
        bool region;
        std::vector<std::string> titles; // submenu: items
    } cases[] = {
        {false, {"Screen: Main display", "Windows: Editor,p_db_menu_NO_TITLE,Region-like"}},
        {true,
         {"Screen: Main display,Choose region", "Region only: Choose region",
          "Windows: Editor,p_db_menu_NO_TITLE,Region-like"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        zRecord popup;
        gxGlimmerpost::BuildPopup(menus, popup, "cmd_screencast_popup_", c.region);
        std::vector<std::string> got;
        for (const zRecord* sub : popup.ChildList()) {
            std::string line = std::string(sub->AsCString(z4CC("titl"), "")) + ": ";
            for (int i = 0; i < sub->ChildCount(); ++i)
                line += std::string(i ? "," : "") + sub->Child(unsigned(i))->AsCString(z4CC("titl"), "");
            got.push_back(line);
        }
        EXPECT_EQ(got, c.titles);
    }
    // The last build numbered every item from 1 and left the command in the menus record.
    const zRecord* editor = menus.Child(2)->Child(0);
    EXPECT_STREQ(editor->AsCString(z4CC("cmd."), ""), "cmd_screencast_popup_4");
    EXPECT_STREQ(menus.Child(0)->Child(0)->AsCString(z4CC("cmd."), ""), "cmd_screencast_popup_1");

    ASSERT_TRUE(gxGlimmerpost::SetSourceFromMenuItem(client, *editor));
    const std::string sent = server->requests().back();
    EXPECT_NE(sent.find("<methodName>SetSourceFromMenuItem</methodName>"), std::string::npos);
    EXPECT_NE(sent.find("Editor"), std::string::npos) << sent;
    // A companion that answers nothing readable: false.
    server->answer("GetMenus", "not xml at all");
    zRecord none;
    EXPECT_FALSE(gxGlimmerpost::GetMenus(client, none));
}

} // namespace
