// The Twitch destination: the token and channel requests against a Python
// stand-in on loopback, the panel built from its real description fetching
// the stream key, the record form with the token kept in the keychain, and
// what failures become.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "gxDestinationTestSupport.h"
#include "output_settings_test_support.h"

#include "bJSON.h"
#include "eDialog.h"
#include "eFlow.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxTwitchTvDestinationGlass.h"
#include "gxServiceTexts.h"
#include "moOutputAccessor.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using destination_test::ScopedEnv;

const char kStandIn[] = R"PY(
import http.server, socketserver, sys, os, json, time, urllib.parse
folder = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        f = urllib.parse.parse_qs(raw)
        with open(os.path.join(folder, "requests.log"), "a") as log: log.write(json.dumps(f) + "\n")
        if f.get("password") == ["slow"]:
            time.sleep(8)
        ok = (self.path == "/kraken/oauth2/token" and f.get("client_id") == ["k7m2wq9tz4hx8rb3nv6jy1pdc"]
              and f.get("client_secret") == ["p4kw7zq2mt9xh3bj6rc8ey5gd1ls0fa"] and f.get("username") == ["ann&scope=all"]
              and f.get("password") == ["p&ss=word"] and f.get("scope") == ["channel_read"])
        if not ok: return self.send(401, b'{"error":"Unauthorized"}')
        self.send(200, b'{"scope":["channel_read"], "access_token" : "tok-123"}')
    def do_GET(self):
        u = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(u.query)
        if u.path == "/kraken/channel" and q.get("oauth_token") == ["tok-123"]:
            return self.send(200, b'{"name":"ann","stream_key":"live_42_secretkey"}')
        self.send(401, b'{"error":"Unauthorized"}')
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = S(("127.0.0.1", 0), H)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class TestGlass : public gxTwitchTvDestinationGlass {
public:
    using gxTwitchTvDestinationGlass::gxTwitchTvDestinationGlass;
    std::vector<std::pair<std::string, std::string>> alerts;
    int requests = 0;

protected:
    void show_alert(eDialogOptions& options) override {
        alerts.emplace_back(options.message.Str() ? options.message.Str() : "",
                            options.informative.Str() ? options.informative.Str() : "");
    }
    void ask_password(eDialogOptions& options) override {
        EXPECT_TRUE(options.password);
        ++requests;
    }
};

class TwitchTest : public testing::Test {
protected:
    void SetUp() override {
        const fs::path dir = home.dir / "twitch";
        fs::create_directories(dir);
        std::ofstream(dir / "server.py") << kStandIn;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", (dir / "server.py").c_str(), dir.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        ASSERT_TRUE(in && fgets(line, sizeof line, in)) << "python3 could not start the stand-in";
        fclose(in);
        endpoint = std::make_unique<ScopedEnv>("HALVANE_TWITCH_API_URL",
                                               "http://127.0.0.1:" + std::to_string(std::atoi(line)));
        ingest = std::make_unique<ScopedEnv>("HALVANE_TWITCH_INGEST_URL", "rtmp://ingest.example/app");
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (outsettings_test::kAppResources / "patois_common").c_str());
        ePatois::Default()->LoadLanguage("en");
    }
    void TearDown() override {
        EXPECT_TRUE(outsettings_test::WaitForRequestThreads([] {})) << "a request never ended";
        ePatois::Startup();
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    destination_test::PrivateHome home;
    std::unique_ptr<ScopedEnv> endpoint, ingest;
    pid_t pid = -1;
};

TEST_F(TwitchTest, TheTokenRequestEncodesEveryValueAndReportsEachFailure) {
    const struct {
        const char* user;
        const char* password;
        int result;
        const char* token;
    } cases[] = {
        {"ann&scope=all", "p&ss=word", 0, "tok-123"},
        {"ann&scope=all", "wrong", gxTwitchAPISession::kErrAuthFailed, ""},
        {"ann", "p&ss=word", gxTwitchAPISession::kErrAuthFailed, ""},
        {"ann&scope=all", "slow", -14, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        gxTwitchAPISession session;
        EXPECT_STREQ(session.RTMP(), "rtmp://ingest.example/app");
        session.SetUsername(c.user);
        EXPECT_EQ(session.Authenticate(c.password), c.result);
        EXPECT_STREQ(session.Token(), c.token);
    }
    ScopedEnv nowhere("HALVANE_TWITCH_API_URL", "");
    gxTwitchAPISession unset;
    unset.SetUsername("ann");
    EXPECT_EQ(unset.Authenticate("pw"), gxTwitchAPISession::kErrAuthFailed);
}

TEST_F(TwitchTest, ThePanelFetchesTheStreamKeyAndKeepsTheTokenInTheKeychain) {
    orimapp_test::TestApp app;
    orimapp_test::TestWindowManager wm(&app, app.Purse());
    ePhoenix store;
    for (const char* kind : {"eView", "eTextField", "eButton", "eStaticText"})
        store.RegisterView(kind, eView::Factory);
    store.RegisterView("eFlow", eFlow::Factory);
    auto* glass = new TestGlass(*app.Purse());
    const std::string xml =
        outsettings_test::read_text(outsettings_test::kAppResources / TestGlass::kGuiFile);
    ASSERT_FALSE(xml.empty()) << "the application's resources are not built";
    zRecord description;
    zXML::ParseBuffer(1, &description,
                      "<window name='w'><rect left='0' top='0' width='500' height='200'/></window>");
    eWindow* window = wm.NewWindow(description, zRecord(), 0);
    eView* top = nullptr;
    ASSERT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
    eSash* sash = new eSash(app.Purse(), wm.SashData(), wm.SashData()->AddSash());
    sash->CreateHierarchy(top);
    wm.MainEventLoop_ObserverHandler()->AddObserver(sash);
    window->InstallSash(sash);
    window->EmbedGlass(glass);
    wm.Drain();
    // The settings window hands every panel its record first: here a new one.
    glass->SetGlassSettings(zRecord());
    EXPECT_STREQ(sash->ViewFindByName("twitch_tv_rtmp")->AsCString(z4CC("text"), ""),
                 "rtmp://ingest.example/app");
    EXPECT_TRUE(glass->StateKnown());
    EXPECT_FALSE(glass->StateFirst()) << "without a stream key the settings window hears not configured";

    // No user name: the credentials alert, nothing sent.
    ASSERT_TRUE(glass->HandleCommand("cmd_twitch_tv_fetch_configuration"));
    EXPECT_EQ(glass->requests, 1);
    glass->WindowModalRequest_Response(TestGlass::kPasswordRequest, 1, "p&ss=word");
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0].first, "flash_invalid_chan_user_pwd");

    sash->LockWrite();
    sash->ViewFindByName("twitch_tv_username")->SetCString(z4CC("text"), "ann&scope=all", 1);
    sash->UnlockWrite();
    wm.Drain();
    glass->WindowModalRequest_Response(TestGlass::kPasswordRequest, 1, "wrong");
    ASSERT_EQ(glass->alerts.size(), 2u);
    EXPECT_EQ(glass->alerts[1].first, "Could not sign in to Twitch.");
    EXPECT_EQ(glass->alerts[1].second, "Check the user name and password for Twitch and try again.");

    glass->WindowModalRequest_Response(TestGlass::kPasswordRequest, 1, "p&ss=word");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!*glass->Session().StreamID() && std::chrono::steady_clock::now() < deadline) {
        wm.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_STREQ(glass->Session().StreamID(), "live_42_secretkey");
    EXPECT_EQ(glass->alerts.size(), 2u);
    EXPECT_TRUE(glass->StateFirst()) << "the stream key makes it configured";
    EXPECT_FALSE(glass->StateSecond());

    zRecord out;
    glass->GetGlassSettings(out);
    moOutputAccessor output(out);
    EXPECT_STREQ(output.URL(), "rtmp://ingest.example/app");
    EXPECT_FALSE(out.ExistsName("output_location")) << "the stream key is not kept in the clear";
    zRecord chosen(out);
    moOutputAccessor(chosen).SetPresetName("Twitch 720p");
    EXPECT_TRUE(glass->FullyConfigured(moOutputAccessor(chosen))) << "the key the record refers to counts";
    zRecord writer(out);
    ASSERT_TRUE(gxTwitchAPISession::AddWriterStreamKey(writer));
    EXPECT_STREQ(moOutputAccessor(writer).LocationOnServer(), "live_42_secretkey")
        << "the writer publishes with it";
    EXPECT_STREQ(output.OutputDisplayName(), "*************tkey");
    EXPECT_STREQ(output.OutputBranding(), "Twitch");
    zString line;
    ASSERT_TRUE(glass->GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "rtmp://ingest.example/app : *************tkey");
    zString json;
    bJSON::RecordToJSON(json, out);
    EXPECT_EQ(std::string(json.Str()).find("tok-123"), std::string::npos) << json.Str();
    EXPECT_EQ(std::string(json.Str()).find("secretkey"), std::string::npos) << json.Str();

    // Another panel reads the record back, the token from the keychain.
    TestGlass reread(*app.Purse());
    reread.SetGlassSettings(out);
    EXPECT_STREQ(reread.Session().Token(), "tok-123");
    EXPECT_STREQ(reread.Session().Username(), "ann&scope=all");
    EXPECT_STREQ(reread.Session().StreamID(), "live_42_secretkey");
    zRecord again;
    reread.GetGlassSettings(again);
    EXPECT_STREQ(again.ChildCount() ? again.Child(0)->AsCString("token", "") : "",
                 out.Child(0)->AsCString("token", ""))
        << "one keychain entry per record";
    EXPECT_STREQ(again.Child(0)->AsCString("stream_key", ""), out.Child(0)->AsCString("stream_key", ""));

    while (eWindow* w = wm.WindowByIdx(0)) {
        wm.prepare_close(w);
        delete w;
    }
    wm.Drain();
}

TEST(TwitchSession, AStreamKeyInTheClearIsReadOnceAndMovedToTheKeychain) {
    destination_test::PrivateHome home;
    ePurse purse;
    TestGlass glass(purse);
    zRecord legacy;
    moOutputAccessor old(legacy);
    old.SetOutputBranding("Twitch");
    old.SetURL("rtmp://ingest.example/app");
    old.SetLocationOnServer("live_7_oldkey");
    old.SetPresetName("Twitch 720p");
    legacy.SetCString("output_username", "ann");
    legacy.AddChild(new zRecord("twitch"));
    EXPECT_TRUE(glass.FullyConfigured(moOutputAccessor(legacy)))
        << "a record of an earlier version still starts";
    glass.SetGlassSettings(legacy);
    EXPECT_STREQ(glass.Session().StreamID(), "live_7_oldkey");

    zRecord saved;
    glass.GetGlassSettings(saved);
    moOutputAccessor(saved).SetPresetName("Twitch 720p");
    EXPECT_FALSE(saved.ExistsName("output_location"));
    zString json;
    bJSON::RecordToJSON(json, saved);
    EXPECT_EQ(std::string(json.Str()).find("oldkey"), std::string::npos) << json.Str();
    EXPECT_TRUE(glass.FullyConfigured(moOutputAccessor(saved)));
    gxTwitchAPISession reread;
    reread.Read(saved, 0);
    EXPECT_STREQ(reread.StreamID(), "live_7_oldkey");

    // A record whose key the keychain no longer holds: not configured, nothing for the writer.
    zRecord lost(saved);
    lost.Child(0)->SetCString("stream_key", "keychain:tk-missing");
    EXPECT_FALSE(glass.FullyConfigured(moOutputAccessor(lost)));
    EXPECT_FALSE(gxTwitchAPISession::AddWriterStreamKey(lost));
    EXPECT_FALSE(lost.ExistsName("output_location"));
    zRecord none;
    EXPECT_FALSE(gxTwitchAPISession::AddWriterStreamKey(none));
}

TEST(TwitchSession, RecordFormsAnswersAndTokens) {
    gxTwitchAPISession session;
    session.SetUsername("kept");
    zRecord plain;
    moOutputAccessor(plain).SetURL("rtmp://other/app");
    session.Read(plain, 0);
    EXPECT_STREQ(session.Username(), "kept") << "no twitch child: nothing changes";

    zRecord tokenless;
    tokenless.SetCString("output_username", "bob");
    tokenless.AddChild(new zRecord("twitch"));
    session.Read(tokenless, 0);
    EXPECT_STREQ(session.Username(), "bob");
    EXPECT_STREQ(session.Token(), "no token");

    zRecord full;
    full.SetCString("stale", "x");
    full.AddChild(new zRecord("old"));
    session.Write(full, false);
    EXPECT_FALSE(full.ExistsName("stale"));
    ASSERT_EQ(full.ChildCount(), 1);
    EXPECT_STREQ(full.Child(0)->AsCString(zRecord::kXMLTagID, ""), "twitch");
    EXPECT_FALSE(full.Child(0)->ExistsName("token")) << "no token is stored for none";

    zRecord failed;
    failed.AddChild(new zRecord());
    failed.Child(0)->SetInt32("error", -29401);
    EXPECT_EQ(session.SetStreamResponse(failed), gxTwitchAPISession::kErrStreamFailed);
    zRecord answered;
    answered.AddChild(new zRecord());
    answered.Child(0)->SetCString("response", "{\"stream_key\":\"k1\"}");
    EXPECT_EQ(session.SetStreamResponse(answered), 0);
    EXPECT_STREQ(session.StreamID(), "k1");

    const struct {
        const char* answer;
        bool found;
        const char* token;
    } answers[] = {
        {R"({"access_token":"abc","scope":[]})", true, "abc"},
        {R"({"scope":[],"access_token" : "last-one"})", true, "last-one"},
        {R"({"access_token":12})", false, ""},
        {R"({"token":"abc"})", false, ""},
        {R"({"access_token":"unterminated)", false, ""},
        {"", false, ""},
    };
    for (const auto& a : answers) {
        std::string token;
        EXPECT_EQ(gxTwitchAPISession::TokenFromAnswer(a.answer, token), a.found) << a.answer;
        if (a.found) {
            EXPECT_EQ(token, a.token) << a.answer;
        }
    }
    EXPECT_EQ(gxServiceTexts::Mask("abcdefgh"), "****efgh");
    EXPECT_EQ(gxServiceTexts::Mask("abc"), "***");
}

} // namespace
