// The Riverlet destination panel built from its real description in a window
// without a display, against a Python stand-in of the service on loopback
// (the login over TLS with a certificate of the test's own authority): the
// password request, the login and the server of every channel, the commit,
// the record it writes, and restoring settings.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "gxDestinationTestSupport.h"
#include "output_settings_test_support.h"

#include "RiverletLoginDialog.h"
#include "RiverletSession.h"
#include "bJSON.h"
#include "eDialog.h"
#include "eFlow.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxEncoderPresets.h"
#include "gxRiverletAPI.h"
#include "gxRiverletDestinationGlass.h"
#include "gxRtmpCredentials.h"
#include "gxServiceTexts.h"
#include "moOutputAccessor.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using destination_test::ScopedEnv;

const char kStandIn[] = R"PY(
import http.server, socketserver, socket, ssl, sys, os, json, time, urllib.parse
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
        p = json.loads(urllib.parse.unquote(parts[3]) if len(parts) > 3 else "{}")
        tls = "tls" if isinstance(self.connection, ssl.SSLSocket) else "plain"
        with open(os.path.join(folder, "requests.log"), "a") as f:
            f.write("%s %s %s\n" % (tls, method, json.dumps(p)))
        if method == "Broadcaster.getChannelsByLogin":
            if p.get("password") != "pw-secret":
                return self.send({"success": False, "error": {"code": "E_AUTHENTICATION_FAILED"}})
            return self.send({"success": True, "sessionId": "SESSION-1234", "userId": "U1", "channels": [
                {"channelCode": "c1", "title": "First"}, {"channelCode": "c2"}, {"channelCode": "c3", "title": "Third"}]})
        if method == "Broadcaster.getServer":
            if p["channelCode"] == "c3": time.sleep(1.5)
            return self.send({"success": True, "serverUrl": "rtmp://media.example/broadcaster/" + p["channelCode"]})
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
)PY";

class TestGlass : public gxRiverletDestinationGlass {
public:
    using gxRiverletDestinationGlass::gxRiverletDestinationGlass;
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

class RiverletGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(outsettings_test::kAppResources / gxRiverletDestinationGlass::kGuiFile))
            << "the application's resources are not built";
        const fs::path dir = home.dir / "service";
        fs::create_directories(dir);
        const std::string script =
            "cd '" + dir.string() +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=HalvaneTestCA "
            "-keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr "
            "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
            "ext.cnf "
            "-out server.pem 2>/dev/null";
        ASSERT_EQ(std::system(script.c_str()), 0) << "openssl is needed to make the test certificates";
        std::ofstream(dir / "server.py") << kStandIn;
        trust = std::make_unique<ScopedEnv>("SSL_CERT_FILE", (dir / "ca.pem").string());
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
        gxRiverletAPI::SetAPIHost(
            ("127.0.0.1:" + std::string(line).substr(0, std::strlen(line) - 1)).c_str());
        log = dir / "requests.log";

        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (outsettings_test::kAppResources / "patois_common").c_str());
        ePatois::Default()->LoadLanguage("en");
        eResources::Default()->SetBasePaths(outsettings_test::kAppResources.c_str(),
                                            (home.dir / "PlugIns").c_str());
        wm = std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse());
        for (const char* kind : {"eView", "eTextField", "eButton", "eStaticText"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", outsettings_test::TestPopup::Factory);
        for (const char* kind : {"eCheckBox", "ePasswordField"})
            store.RegisterView(kind, eView::Factory);
    }
    void TearDown() override {
        EXPECT_TRUE(outsettings_test::WaitForRequestThreads([&] { wm->Drain(); })) << "a request never ended";
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        ePatois::Startup();
        gxRiverletAPI::SetAPIHost(nullptr);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    TestGlass* Open() {
        return OpenGlass(new TestGlass(*app.Purse()),
                         outsettings_test::read_text(outsettings_test::kAppResources /
                                                     gxRiverletDestinationGlass::kGuiFile));
    }
    template <class G> G* OpenGlass(G* glass, const std::string& xml) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='500' height='200'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    bool Until(const std::function<bool()>& done, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            wm->Drain();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> Requests() const {
        std::ifstream in(log);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    void TypeUser(const char* user) {
        sash->LockWrite();
        sash->ViewFindByName("riverlet_username")->SetCString(z4CC("text"), user, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    // Signs in as "ann" and waits for the commit.
    void SignIn(TestGlass& glass) {
        TypeUser("ann");
        ASSERT_TRUE(glass.HandleCommand("cmd_riverlet_fetch_configuration"));
        glass.WindowModalRequest_Response(gxRiverletDestinationGlass::kPasswordRequest, 1, "pw-secret");
        ASSERT_TRUE(Until([&] { return glass.Committed().ServerCount() == 3; }));
    }

    destination_test::PrivateHome home;
    std::unique_ptr<ScopedEnv> trust;
    pid_t pid = -1;
    fs::path log;
    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
    eSash* sash = nullptr;
};

TEST_F(RiverletGlassTest, TheLoginFetchesEveryChannelsServerAndCommitsOnlyWhenAllAreIn) {
    TestGlass* glass = Open();
    EXPECT_STREQ(glass->ChannelMenu().Child(0)->AsCString(z4CC("titl"), ""),
                 "Fetch the configuration to see your channels");
    // Without a user name nothing is sent.
    ASSERT_TRUE(glass->HandleCommand("cmd_riverlet_fetch_configuration"));
    EXPECT_EQ(glass->requests, 1);
    glass->WindowModalRequest_Response(gxRiverletDestinationGlass::kPasswordRequest, 1, "pw-secret");
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0].first, "flash_invalid_chan_user_pwd");
    EXPECT_TRUE(Requests().empty());

    TypeUser("ann");
    glass->WindowModalRequest_Response(gxRiverletDestinationGlass::kPasswordRequest, 1, "pw-secret");
    // Two servers arrive before the slow third: nothing is committed yet.
    ASSERT_TRUE(Until([&] { return glass->Working().ServerCount() == 2; }));
    EXPECT_EQ(glass->Committed().ChannelCount(), 0);
    EXPECT_FALSE(glass->StateFirst()) << "not configured while nothing is committed";
    ASSERT_TRUE(Until([&] { return glass->Committed().ServerCount() == 3; }));
    EXPECT_TRUE(glass->StateFirst()) << "channels committed";
    EXPECT_TRUE(glass->StateSecond()) << "a session id";
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].rfind("tls Broadcaster.getChannelsByLogin", 0), 0u)
        << "the password goes over TLS only";

    ASSERT_EQ(glass->ChannelMenu().ChildCount(), 2) << "the untitled channel has no item";
    EXPECT_STREQ(glass->ChannelMenu().Child(1)->AsCString(z4CC("titl"), ""), "Third");
    EXPECT_FALSE(sash->ViewFindByName("riverlet_popup")->IsGhosted(true));

    zRecord out;
    glass->GetGlassSettings(out);
    moOutputAccessor output(out);
    EXPECT_STREQ(output.OutputDisplayName(), "First");
    EXPECT_STREQ(output.OutputDisplayGroupName(), "Riverlet");
    EXPECT_STREQ(output.OutputBranding(), "riverlet");
    EXPECT_STREQ(out.AsCString("selected_channel_code", ""), "c1");
    zString json;
    bJSON::RecordToJSON(json, out);
    EXPECT_EQ(std::string(json.Str()).find("pw-secret"), std::string::npos)
        << "the password is never in the record";
    zString line;
    ASSERT_TRUE(glass->GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "rtmp://media.example/broadcaster/c1 : ********1234");

    // Choosing the third channel (second item) selects it.
    sash->LockWrite();
    sash->ViewFindByName("riverlet_popup")->SetInt32(z4CC("sele"), 2, 1);
    sash->UnlockWrite();
    wm->Drain();
    EXPECT_STREQ(glass->Settings().AsCString("selected_channel_code", ""), "c3");

    // A wrong password alerts and leaves the committed session alone.
    glass->WindowModalRequest_Response(gxRiverletDestinationGlass::kPasswordRequest, 1, "wrong");
    ASSERT_TRUE(Until([&] { return glass->alerts.size() == 2; }));
    EXPECT_EQ(glass->alerts[1].first, "rv_api_err_authentication_failed");
    EXPECT_EQ(glass->Committed().ServerCount(), 3);
    // A cancelled request does nothing.
    glass->WindowModalRequest_Response(gxRiverletDestinationGlass::kPasswordRequest, 2, "pw-secret");
    EXPECT_EQ(Requests().size(), 5u);
}

TEST_F(RiverletGlassTest, RestoredSettingsSignInAgainOnlyWhenTheyDiffer) {
    TestGlass* glass = Open();
    SignIn(*glass);
    zRecord saved;
    glass->GetGlassSettings(saved);
    const size_t before = Requests().size();

    const struct {
        const char* what;
        std::function<void(zRecord&)> change;
        bool login;
        int channels;
    } cases[] = {
        {"no channel code", [](zRecord& r) { r.SetCString("selected_channel_code", ""); }, false, 3},
        {"same channel count", [](zRecord&) {}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zRecord settings(saved);
        c.change(settings);
        glass->SetGlassSettings(settings);
        wm->Drain();
        EXPECT_EQ(Requests().size(), before + (c.login ? 1 : 0));
        EXPECT_EQ(glass->Committed().ChannelCount(), c.channels);
    }

    // A fresh panel adopts the saved record and, knowing no credentials yet, signs in.
    TestGlass* fresh = Open();
    fresh->SetGlassSettings(saved);
    wm->Drain();
    EXPECT_EQ(fresh->Committed().ChannelCount(), 3);
    EXPECT_STREQ(fresh->Committed().SelectedChannelCode(), "c1");
    ASSERT_TRUE(Until([&] { return Requests().size() == before + 1; }));
    EXPECT_EQ(Requests().back().rfind("tls Broadcaster.getChannelsByLogin", 0), 0u);
    EXPECT_NE(Requests().back().find("pw-secret"), std::string::npos)
        << "the password comes back from the keychain";

    // A record that carries the writer's form of the password keeps only a
    // keychain reference once read.
    zRecord legacy(saved);
    legacy.SetCString("output_credential", "");
    zString protectedForm;
    FlashAuthAdobe::ProtectPassword("ann", "pw-secret", protectedForm);
    legacy.SetCString("output_password", protectedForm.Str());
    TestGlass* older = Open();
    older->SetGlassSettings(legacy);
    zRecord rewritten;
    older->GetGlassSettings(rewritten);
    EXPECT_FALSE(rewritten.ExistsName("output_password"));
    zString password;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(rewritten, password));
    EXPECT_STREQ(password.Str(), "pw-secret");
}

class TestLogin : public RiverletLoginDialog {
public:
    using RiverletLoginDialog::RiverletLoginDialog;
    std::vector<std::string> alerts;
    int closes = 0;

protected:
    void show_alert(eDialogOptions& options) override {
        alerts.push_back(options.message.Str() ? options.message.Str() : "");
    }
    void open_url(const char*) override {}
    void close() override { ++closes; }
};

TEST_F(RiverletGlassTest, TheLoginDialogSignsInChoosesAChannelAndFillsBothOutputs) {
    const std::string xml = outsettings_test::gui_of(
        outsettings_test::kAppResources / RiverletLoginDialog::kGuiFile, "gui_request");
    ASSERT_FALSE(xml.empty()) << "the application's resources are not built";
    zRecord outputs;
    auto* session = new RiverletSession();
    TestLogin* dialog =
        OpenGlass(new TestLogin(*app.Purse(), nullptr, 0, outputs, *session, true, true, false, false), xml);
    ASSERT_EQ(outputs.ChildCount(), 2) << "two empty outputs are made";
    EXPECT_TRUE(sash->ViewFindByName("rv_login_gui")->IsVisible(false));
    EXPECT_FALSE(sash->ViewFindByName("rv_output_settings_gui")->IsVisible(true));

    // A wrong password: the alert, still on the sign-in panel.
    sash->LockWrite();
    sash->ViewFindByName("auth_user")->SetCString(z4CC("text"), "ann", 0);
    sash->ViewFindByName("auth_pwd")->SetCString(z4CC("text"), "wrong", 0);
    sash->UnlockWrite();
    ASSERT_TRUE(dialog->HandleCommand("cmd_riverlet_login"));
    ASSERT_TRUE(Until([&] { return !dialog->alerts.empty(); }));
    EXPECT_EQ(dialog->alerts[0], "rv_api_err_authentication_failed");
    EXPECT_FALSE(dialog->ChannelSelectionShown());

    sash->LockWrite();
    sash->ViewFindByName("auth_pwd")->SetCString(z4CC("text"), "pw-secret", 0);
    sash->UnlockWrite();
    ASSERT_TRUE(dialog->HandleCommand("cmd_return_key"));
    ASSERT_TRUE(Until([&] { return dialog->ChannelSelectionShown(); }))
        << "after the events answer, failed or not";
    EXPECT_FALSE(dialog->Cancelled());
    // The switch to the channel panel fits the window to the request laid out again.
    {
        const zRect& needed = sash->ViewFindByName("gui_request")->MinMax();
        const zRect fitted = wm->WindowByIdx(0)->WindowRect();
        EXPECT_GT(needed.top, 0);
        EXPECT_EQ(fitted.right - fitted.left + 1, needed.left);
        EXPECT_EQ(fitted.bottom - fitted.top + 1, needed.top);
        EXPECT_NE(fitted.bottom - fitted.top + 1, 200) << "still the size it was opened with";
    }
    const zRecord& channels =
        static_cast<outsettings_test::TestPopup*>(sash->ViewFindByName("riverlet_channels"))->items;
    ASSERT_EQ(channels.ChildCount(), 2);
    EXPECT_STREQ(channels.Child(1)->AsCString(z4CC("titl"), ""), "Third");
    EXPECT_FALSE(sash->ViewFindByName("riverlet_cancel_button")->IsVisible(true)) << "opened to sign in";

    sash->LockWrite();
    sash->ViewFindByName("riverlet_channels")->SetInt32(z4CC("sele"), 2, 0);
    sash->UnlockWrite();
    ASSERT_TRUE(dialog->HandleCommand("cmd_riverlet_select_channel"));
    ASSERT_TRUE(Until([&] { return dialog->closes == 1; })) << "closed on the server answer";
    zRecord& broadcast = dialog->Broadcast();
    moOutputAccessor out(broadcast);
    EXPECT_STREQ(out.URL(), "rtmp://media.example/broadcaster/c3");
    EXPECT_STREQ(out.OutputDisplayName(), "Third");
    EXPECT_STREQ(broadcast.AsCString("selected_channel_code", ""), "c3");
    zString password;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(broadcast, password));
    EXPECT_STREQ(password.Str(), "pw-secret");
    zString json;
    bJSON::RecordToJSON(json, broadcast);
    EXPECT_EQ(std::string(json.Str()).find("pw-secret"), std::string::npos);
    moOutputAccessor recording(dialog->Recording());
    EXPECT_EQ(recording.OutputType(), moOutputAccessor::kFileRecording);
    EXPECT_TRUE(recording.AutoIncrementFileName());
    std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
    EXPECT_TRUE(result->AsBool("riverlet_loggedin", false));
    EXPECT_FALSE(result->AsBool("riverlet_cancelled", true));
    EXPECT_STREQ(result->AsCString("riverlet_channel_code", ""), "c3");
    session->Release();
}

TEST_F(RiverletGlassTest, TheLoginDialogWithStoredCredentialsSignsInAtOnce) {
    const std::string xml = outsettings_test::gui_of(
        outsettings_test::kAppResources / RiverletLoginDialog::kGuiFile, "gui_request");
    zRecord outputs;
    auto* broadcast = new zRecord();
    FlashAuthAdobe().StoreUsernamePassword(*broadcast, "ann", "pw-secret");
    broadcast->SetCString("selected_channel_code", "c3");
    outputs.AddChild(broadcast);
    outputs.AddChild(new zRecord());
    auto* session = new RiverletSession();
    TestLogin* dialog = OpenGlass(
        new TestLogin(*app.Purse(), nullptr, 0, outputs, *session, false, false, false, false), xml);
    EXPECT_TRUE(dialog->ChannelSelectionShown()) << "the channel panel at once";
    ASSERT_TRUE(Until([&] { return !Requests().empty(); }));
    EXPECT_EQ(Requests()[0].rfind("tls Broadcaster.getChannelsByLogin", 0), 0u);
    EXPECT_NE(Requests()[0].find("pw-secret"), std::string::npos);
    ASSERT_TRUE(Until([&] {
        const auto& items =
            static_cast<outsettings_test::TestPopup*>(sash->ViewFindByName("riverlet_channels"))->items;
        return items.ChildCount() == 2;
    }));
    EXPECT_STREQ(sash->ViewFindByName("riverlet_channels")->AsCString(z4CC("titl"), ""), "Third")
        << "the stored channel is preferred";
    EXPECT_TRUE(sash->ViewFindByName("riverlet_cancel_button")->IsVisible(false));
    session->Release();
}

// The preset popups offer the service's presets, group by group, the current
// broadcast preset of the old service's group too, and fall back to the
// preset marked for the GUI.
TEST_F(RiverletGlassTest, TheLoginDialogsPresetPopupsListWhatTheServiceTakes) {
    const fs::path folder = home.dir / "presets";
    fs::create_directories(folder);
    int made = 0;
    const auto preset = [&made](const char* name, const char* group, bool guiDefault) {
        return std::string("<preset type=\"encoder\" name=\"") + name +
               "\" merge_version=\"5\" uuid=\"0000-" + std::to_string(++made) +
               "\" supported=\"1\" group=\"" + group +
               "\" isDefault=\"0\" show_in_gui=\"1\" save_to_disk=\"1\" isDefaultInGUI=\"" +
               (guiDefault ? "1" : "0") +
               "\"><movie format=\"Flash\" output_system=\"\"><track type=\"1986618479\" mo_enabled=\"1\" "
               "codecname=\"H.264\" mo_width=\"1280\" mo_height=\"720\" fps=\"30\" target_bit_rate=\"2000\" "
               "colourspace=\"2vuy\" profile=\"main\" compressed=\"1\" timescale=\"3000\" "
               "key_frame_rate=\"60\" />"
               "<track type=\"1635083375\" mo_enabled=\"1\" codecname=\"MPEG-4 Audio\" "
               "target_bit_rate=\"128\" "
               "bps=\"16\" samplerate=\"48000\" channels=\"2\" timescale=\"48000\" /></movie></preset>";
    };
    std::ofstream(folder / "login_presets.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<encoder_presets>"
        << preset("RV Low", "Riverlet", false) << preset("Flash Only", "Flash", false)
        << preset("Old RV", "RiverletLegacy", false) << preset("RV High", "Riverlet", true)
        << "</encoder_presets>";
    eResources resources;
    resources.SetBasePaths(folder.c_str(), folder.c_str());
    gxEncoderPresets::Startup(nullptr);
    gxEncoderPresets::Default()->SetFileNames("", "login_presets.xml");
    gxEncoderPresets::Default()->LoadEncoderFromResources(&resources);
    ASSERT_NE(gxEncoderPresets::Default()->GetPresetForName("Old RV"), nullptr)
        << "the test's presets are read";

    const std::string xml = outsettings_test::gui_of(
        outsettings_test::kAppResources / RiverletLoginDialog::kGuiFile, "gui_request");
    const struct {
        const char* broadcast;
        const char* recording;
        std::vector<std::string> items;
        const char* shown;
        const char* recordingShown;
    } cases[] = {
        // The old group's preset only as the current broadcast preset; a separator before each new group.
        {"Old RV", "Flash Only", {"RV Low", "---", "Old RV", "---", "RV High"}, "Old RV", "RV High"},
        {"Flash Only", "RV Low", {"RV Low", "RV High"}, "RV High", "RV Low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broadcast);
        zRecord outputs;
        auto* broadcast = new zRecord();
        FlashAuthAdobe().StoreUsernamePassword(*broadcast, "ann", "pw-secret");
        moOutputAccessor(*broadcast).SetPresetName(c.broadcast);
        outputs.AddChild(broadcast);
        auto* recording = new zRecord();
        moOutputAccessor(*recording).SetPresetName(c.recording);
        outputs.AddChild(recording);
        auto* session = new RiverletSession();
        OpenGlass(new TestLogin(*app.Purse(), nullptr, 0, outputs, *session, false, false, false, false),
                  xml);
        for (const char* popup : {"riverlet_encodings", "riverlet_rec_encodings"}) {
            const zRecord& items =
                static_cast<outsettings_test::TestPopup*>(sash->ViewFindByName(popup))->items;
            std::vector<std::string> titles;
            for (const zRecord* item : items.ChildList())
                titles.push_back(item->AsCString(z4CC("titl"), ""));
            EXPECT_EQ(titles, c.items) << popup;
        }
        EXPECT_STREQ(sash->ViewFindByName("riverlet_encodings")->AsCString(z4CC("titl"), ""), c.shown);
        EXPECT_STREQ(sash->ViewFindByName("riverlet_rec_encodings")->AsCString(z4CC("titl"), ""),
                     c.recordingShown);
        EXPECT_TRUE(sash->ViewFindByName("riverlet_encodings")->IsGhosted(false)) << "no channels yet";
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        session->Release();
    }
    gxEncoderPresets::Shutdown();
}

TEST(RiverletGlassTexts, SessionIdsAreMasked) {
    const struct {
        const char* id;
        const char* masked;
    } cases[] = {{"SESSION-1234", "********1234"}, {"abcd", "****"}, {"ab", "**"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(gxServiceTexts::Mask(c.id), c.masked) << (c.id ? c.id : "(null)");
}

} // namespace
