// The video-service destination panel built from its real description in a
// window without a display, its client talking to the loopback service:
// signing in (by hand, restored, failed), the popup and the output record it
// writes, keeping the preset and the stream in one format, the service's
// refusals, deleting and creating broadcasts, and the automation adapter.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "vidmoor_test_support.h"

#include "eDialog.h"
#include "eFlow.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxOAuth2SignIn.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorDestinationGlass.h"
#include "gxVidmoorLiveEventService.h"
#include "moOutputAccessor.h"
#include "output_settings_test_support.h"

#include <functional>

namespace {

namespace fs = std::filesystem;
using vidmoor_test::ServiceServer;

bool empty_or_null(const char* text) {
    return !text || !*text;
}

// The application's English tables while it lives; the tests after it get an empty set again.
struct Tables {
    Tables() {
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (outsettings_test::kAppResources / "patois_common").c_str());
        ePatois::Default()->LoadLanguage("en");
    }
    ~Tables() { ePatois::Startup(); }
};

std::string broadcast(const std::string& id, const char* bound, const char* life = "ready") {
    std::string s =
        R"({"kind":"vidmoor#liveBroadcast","id":")" + id + R"(","snippet":{"title":"Show )" + id +
        R"(","description":"About","scheduledStartTime":"2030-01-02T10:00:00Z"},"status":{"lifeCycleStatus":")" +
        life + R"(","privacyStatus":"public"},"contentDetails":{)";
    if (bound) s += R"("boundStreamId":")" + std::string(bound) + R"(",)";
    return s + R"("monitorStream":{"enableMonitorStream":false}}})";
}

std::string stream(const std::string& id, const char* format, bool backup = true) {
    return R"({"kind":"vidmoor#liveStream","id":")" + id +
           R"(","snippet":{"title":"t","description":"d"},"cdn":{"format":")" + format +
           R"(","ingestionType":"rtmp","ingestionInfo":{"ingestionAddress":"rtmp://in.example/)" + id + "\"" +
           (backup ? R"(,"backupIngestionAddress":"rtmp://backup.example/)" + id + "\"" : std::string()) +
           R"(,"streamName":"key-)" + id + R"("}}})";
}

const char kState[] =
    R"({"broadcasts":[%B],"streams":[%S],"categories":[{"kind":"vidmoor#videoCategory","id":"22",
    "snippet":{"title":"People","assignable":true}}],"channel":{"snippet":{"title":"Ann's channel"}}%F})";

std::string state(const std::string& broadcasts, const std::string& streams, const std::string& faults = "") {
    std::string s = kState;
    s.replace(s.find("%B"), 2, broadcasts);
    s.replace(s.find("%S"), 2, streams);
    s.replace(s.find("%F"), 2, faults.empty() ? "" : ",\"faults\":" + faults);
    return s;
}

// A client whose sign-in answers at once as told, through the real delegate.
class SignInClient : public gxVidmoorAPI_v3 {
public:
    bool succeed = true;
    std::string email = "ann@example.org";
    std::vector<bool> signIns; // useSaved of each

protected:
    void start_sign_in(int observerID, const zRecord& request, bool useSaved) override {
        signIns.push_back(useSaved);
        zRecord kept(request);
        gxOAuth2Authorization authorization{"access-1", "refresh-secret-1", email};
        HVOAuth2CallbackController::AuthenticateOAuth2(kept, succeed ? &authorization : nullptr, observerID);
    }
};

class TestGlass : public gxVidmoorDestinationGlass {
public:
    TestGlass(ePurse& purse, std::unique_ptr<SignInClient> client)
        : gxVidmoorDestinationGlass(purse, nullptr, std::unique_ptr<gxVidmoorAPI_v3>(client.release())) {}
    SignInClient& Client() { return *static_cast<SignInClient*>(GetVidmoorAPI()); }
    struct Alert {
        int kind;
        std::string message, informative, button2;
    };
    std::vector<Alert> alerts;
    std::vector<std::pair<int, std::string>> dialogs; // kind, event title

protected:
    void show_alert(eDialogOptions& options) override {
        alerts.push_back({int(options.what), options.message.Str() ? options.message.Str() : "",
                          options.informative.Str() ? options.informative.Str() : "",
                          options.button2.Str() ? options.button2.Str() : ""});
    }
    void open_dialog(int kind, const zRecord& event) override {
        dialogs.emplace_back(kind, event.AsCString("title", ""));
    }
};

class VidmoorGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(outsettings_test::kAppResources / gxVidmoorDestinationGlass::kGuiFile))
            << "the application's resources are not built";
        eResources::Default()->SetBasePaths(outsettings_test::kAppResources.c_str(),
                                            (home.dir / "PlugIns").c_str());
        wm = std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse());
        for (const char* kind : {"eView", "eCheckBox", "eTextField", "eButton", "eStaticText", "eProgress"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", outsettings_test::TestPopup::Factory);
    }
    void TearDown() override {
        EXPECT_TRUE(outsettings_test::WaitForRequestThreads([&] { wm->Drain(); })) << "a request never ended";
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
    }
    TestGlass* Open(const std::string& serviceState) {
        server = std::make_unique<ServiceServer>(home.dir / "service", serviceState);
        return OpenGlass();
    }
    // Another panel in a window of its own.
    TestGlass* OpenGlass() {
        auto* glass = new TestGlass(*app.Purse(), std::make_unique<SignInClient>());
        const std::string xml = outsettings_test::read_text(outsettings_test::kAppResources /
                                                            gxVidmoorDestinationGlass::kGuiFile);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='600' height='300'/></window>");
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
    // Delivers results until the condition holds (false on time-out).
    bool Until(const std::function<bool()>& done, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            wm->Drain();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Until the client's chains are over.
    bool Settled(TestGlass& glass) {
        return Until([&] { return !glass.GetVidmoorAPI()->IsBusy() && glass.GetVidmoorAPI()->IsLoggedIn(); });
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    static zRecord Output(TestGlass& glass) {
        zRecord out;
        glass.GetGlassSettings(out);
        return out;
    }

    destination_test::PrivateHome home;
    Tables tables;
    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
    eSash* sash = nullptr;
    std::unique_ptr<ServiceServer> server;
};

TEST_F(VidmoorGlassTest, SigningInListsTheBroadcastsAndWritesTheChosenIngestionPoint) {
    TestGlass* glass =
        Open(state(broadcast("b1", "s1") + "," + broadcast("b2", nullptr), stream("s1", "720p")));
    EXPECT_STREQ(glass->EventMenu().Child(0)->AsCString(z4CC("titl"), ""), "Sign in to see your events");
    EXPECT_TRUE(View("vidmoor_popup")->IsGhosted(false));
    EXPECT_FALSE(glass->StateFirst()) << "the settings window hears: not signed in";
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_EQ(glass->Client().signIns, std::vector<bool>{false}) << "signing in by hand asks the user";
    ASSERT_TRUE(Settled(*glass));

    // A fresh record has no stream name yet, so the hint stays, but the
    // destination is configured from the first broadcast.
    zRecord out = Output(*glass);
    moOutputAccessor output(out);
    EXPECT_STREQ(output.URL(), "rtmp://in.example/s1");
    EXPECT_STREQ(output.LocationOnServer(), "key-s1");
    EXPECT_STREQ(out.AsCString("event_id", ""), "b1");
    EXPECT_STREQ(output.OutputDisplayName(), "Show b1");
    EXPECT_STREQ(output.OutputDisplayGroupName(), "Vidmoor");
    EXPECT_STREQ(output.OutputBranding(), "vidmoor");
    EXPECT_EQ(output.OutputType(), moOutputAccessor::kNetworkStream);
    EXPECT_STREQ(out.AsCString(gxVidmoorDestinationGlass::kAccountKey, ""), "ann@example.org");
    // The account and its token never become the output's user name and
    // password, which the writer would put into the publishing address.
    EXPECT_TRUE(empty_or_null(output.Username()));
    EXPECT_TRUE(empty_or_null(output.Password()));
    zString json;
    bJSON::RecordToJSON(json, out);
    EXPECT_EQ(std::string(json.Str()).find("refresh-secret-1"), std::string::npos) << json.Str();
    std::string token;
    ASSERT_TRUE(glass->RefreshToken(token));
    EXPECT_EQ(token, "refresh-secret-1");

    // The next rebuild lists both broadcasts, the unbound one with the placeholder.
    glass->DataToScreen();
    EXPECT_TRUE(glass->StateFirst()) << "signed in";
    EXPECT_TRUE(glass->StateSecond());
    ASSERT_EQ(glass->EventMenu().ChildCount(), 2);
    EXPECT_EQ(std::string(glass->EventMenu().Child(0)->AsCString(z4CC("titl"), "")).rfind("Show b1   ", 0),
              0u);
    EXPECT_FALSE(View("vidmoor_popup")->IsGhosted(false));
    EXPECT_FALSE(View("vidmoor_backup_server")->IsGhosted(false));

    moOutputAccessor(out).SetPresetName("Vidmoor: 720p Recommended");
    glass->SetGlassSettings(out);
    EXPECT_TRUE(glass->FullyConfigured(moOutputAccessor(out)));
    zString line;
    ASSERT_TRUE(glass->GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "rtmp://in.example/s1 : key-s1");

    const struct {
        int item;
        bool backup;
        const char* url;
        const char* stream;
        bool configured;
    } choices[] = {
        {1, false, "no_ingestion_addresss", "no_stream_name_b2", false},
        {0, true, "rtmp://backup.example/s1", "key-s1", true},
        {0, false, "rtmp://in.example/s1", "key-s1", true},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.item);
        sash->LockWrite();
        View("vidmoor_backup_server")->SetInt32(z4CC("valu"), c.backup, 1);
        View("vidmoor_popup")->SetInt32(z4CC("sele"), c.item, 1);
        sash->UnlockWrite();
        wm->Drain();
        zRecord now = Output(*glass);
        moOutputAccessor o(now);
        EXPECT_STREQ(o.URL(), c.url);
        EXPECT_STREQ(o.LocationOnServer(), c.stream);
        EXPECT_EQ(glass->FullyConfigured(o), c.configured);
    }
    EXPECT_TRUE(glass->alerts.empty());
}

TEST_F(VidmoorGlassTest, RestoredSettingsSignInSilentlyAndAFailedSignInForgetsTheAccount) {
    TestGlass* glass = Open(state(broadcast("b1", "s1") + "," + broadcast("b2", "s2"),
                                  stream("s1", "720p") + "," + stream("s2", "720p")));
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Settled(*glass));
    zRecord saved = Output(*glass);
    saved.SetCString("event_id", "b2");

    // Another panel restores the settings: the stored token starts a silent sign-in.
    TestGlass* restored = OpenGlass();
    restored->SetGlassSettings(saved);
    EXPECT_EQ(restored->Client().signIns, std::vector<bool>{true});
    ASSERT_TRUE(Settled(*restored));
    ASSERT_TRUE(Until([&] { return std::string(Output(*restored).AsCString("event_id", "")) == "b2"; }))
        << "the restored settings are applied once loaded";
    EXPECT_STREQ(moOutputAccessor(Output(*restored)).URL(), "rtmp://in.example/s2");

    // A renewal that fails empties the account and says so.
    TestGlass* failing = OpenGlass();
    failing->Client().succeed = false;
    failing->SetGlassSettings(saved);
    ASSERT_TRUE(Until([&] { return !failing->alerts.empty(); }));
    EXPECT_EQ(failing->alerts[0].message, "Could not sign in to Vidmoor.");
    const zRecord after = Output(*failing);
    EXPECT_STREQ(after.AsCString(gxVidmoorDestinationGlass::kAccountKey, ""), "");
    EXPECT_FALSE(after.ExistsName(gxVidmoorDestinationGlass::kCredentialKey));
    std::string token;
    EXPECT_FALSE(failing->RefreshToken(token));

    // A record of an earlier version with the token in the clear is taken over.
    zRecord legacy;
    moOutputAccessor(legacy).SetOutputBranding("vidmoor");
    moOutputAccessor(legacy).SetUsername("old@example.org");
    moOutputAccessor(legacy).SetPassword("legacy-refresh");
    TestGlass* older = OpenGlass();
    older->SetGlassSettings(legacy);
    ASSERT_TRUE(Settled(*older));
    EXPECT_EQ(older->Client().signIns, std::vector<bool>{true});
    const zRecord taken = Output(*older);
    EXPECT_TRUE(empty_or_null(moOutputAccessor(const_cast<zRecord&>(taken)).Password()));
}

TEST(VidmoorGlassErrors, AResultBecomesAMessageAndTheServicesReason) {
    Tables tables;
    const struct {
        int error;
        const char* body;
        const char* message;
        const char* reason;
    } cases[] = {
        {0, "", "", ""},
        {-29404, "", "HTTP ERROR 404", ""},
        {-29403, R"({"error":{"errors":[{"reason":"liveStreamingNotEnabled"}]}})",
         "HTTP ERROR 403 Live streaming is not enabled for this account.", "liveStreamingNotEnabled"},
        {-29403, R"({"error":{"errors":[{"reason":"livePermissionBlocked"}]}})",
         "HTTP ERROR 403 Live streaming is blocked for this account.", "livePermissionBlocked"},
        {-29500, R"({"error":{"errors":[{"reason":"backendError"}]}})", "HTTP ERROR 500", "backendError"},
        {-14, "{broken", "", ""},
        {-21302, R"({"error":{"errors":[]}})", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        zRecord result;
        result.SetInt32("error", c.error);
        if (*c.body) result.SetCString("error_msg", c.body);
        zString message, reason;
        gxVidmoorDestinationGlass::getErrorString(result, message, &reason);
        EXPECT_STREQ(message.Str() ? message.Str() : "", c.message);
        EXPECT_STREQ(reason.Str() ? reason.Str() : "", c.reason);
    }
}

TEST_F(VidmoorGlassTest, ARefusalOfTheServiceShowsItsAlertAndGhostsNewEvents) {
    TestGlass* glass = Open(state(broadcast("b1", "s1"), stream("s1", "720p"),
                                  R"({"GET /vidmoor/v3/liveBroadcasts":"status:403"})"));
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Until([&] { return !glass->alerts.empty(); }));
    EXPECT_EQ(glass->alerts[0].message, "vidmoor_fetch_error_requesting_events");
    EXPECT_EQ(glass->alerts[0].informative, "HTTP ERROR 403");
    EXPECT_EQ(glass->GetLastStatus(false), zString("Error"));

    // With error dialogs off (the output panel) only the last status tells.
    glass->alerts.clear();
    glass->SetShowErrorDialogs(false);
    glass->ReloadEvent();
    ASSERT_TRUE(Until([&] { return !glass->GetVidmoorAPI()->IsBusy(); }));
    wm->Drain();
    EXPECT_TRUE(glass->alerts.empty());
    EXPECT_STREQ(glass->GetLastStatus(true).Str(), "Error");
    EXPECT_STREQ(glass->GetLastStatus(false).Str() ? glass->GetLastStatus(false).Str() : "", "");
}

TEST_F(VidmoorGlassTest, LiveStreamingNotEnabledOffersTheServicesPageAndKeepsNewEventsGhosted) {
    TestGlass* glass =
        Open(state(broadcast("b1", "s1"), stream("s1", "720p"),
                   R"({"GET /vidmoor/v3/liveBroadcasts":"status:403:liveStreamingNotEnabled"})"));
    static std::vector<std::string> opened;
    gxDestination::SetURLOpener([](const char* url) {
        opened.push_back(url);
        return 0;
    });
    gxVidmoorSettings::Set(gxVidmoorSettings::kLiveEventsURL, "https://service.example/live_dashboard");
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Until([&] { return !glass->alerts.empty(); }));
    EXPECT_EQ(glass->alerts[0].kind, gxVidmoorDestinationGlass::kNotEnabledAlert);
    EXPECT_EQ(glass->alerts[0].informative, "HTTP ERROR 403 Live streaming is not enabled for this account.");
    EXPECT_EQ(glass->alerts[0].button2, "dialog_cancel");
    glass->WindowModalAlert_Response(gxVidmoorDestinationGlass::kNotEnabledAlert, 1, false);
    EXPECT_EQ(opened, std::vector<std::string>{"https://service.example/live_dashboard"});
    EXPECT_TRUE(View("vidmoor_new_event_btn")->IsGhosted(false));
    gxDestination::SetURLOpener(nullptr);
}

TEST_F(VidmoorGlassTest, AnotherPresetFormatBindsTheBroadcastToAStreamOfThatFormat) {
    TestGlass* glass = Open(state(broadcast("b1", "s1"), stream("s1", "720p") + "," + stream("s3", "1080p")));
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Settled(*glass));
    glass->DataToScreen();
    zRecord settings = Output(*glass);
    moOutputAccessor(settings).SetPresetName("Vidmoor: 720p Recommended");
    glass->SetGlassSettings(settings);
    const size_t before = server->Requests().size();

    moOutputAccessor(settings).SetPresetName("Vidmoor: 1080p Recommended");
    glass->SetGlassSettings(settings);
    ASSERT_TRUE(Until([&] { return !glass->GetVidmoorAPI()->IsBusy() && glass->StatusText()[0] == 0; }));
    const auto requests = server->Requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].path, "/vidmoor/v3/liveBroadcasts/bind");
    EXPECT_NE(requests[before].query.find("streamId=s3"), std::string::npos) << requests[before].query;
    ASSERT_TRUE(Settled(*glass));
    EXPECT_STREQ(moOutputAccessor(Output(*glass)).URL(), "rtmp://in.example/s3");

    // Away to another preset and back: the preset follows the stream instead.
    moOutputAccessor(settings).SetPresetName("My own preset");
    glass->SetGlassSettings(settings);
    moOutputAccessor(settings).SetPresetName("Vidmoor: 720p Recommended");
    glass->SetGlassSettings(settings);
    EXPECT_STREQ(moOutputAccessor(Output(*glass)).PresetName(), "Vidmoor: 1080p Recommended");
}

TEST_F(VidmoorGlassTest, DeletingAndCreatingBroadcastsGoThroughTheirDialogsAndReload) {
    TestGlass* glass = Open(state(broadcast("b1", "s1") + "," + broadcast("b2", "s1"), stream("s1", "720p")));
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Settled(*glass));
    glass->DataToScreen();

    ASSERT_TRUE(glass->HandleCommand("cmd_delete_event"));
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0].kind, gxVidmoorDestinationGlass::kDeleteAlert);
    EXPECT_EQ(glass->alerts[0].message, "Delete the event Show b1? This cannot be undone.");
    EXPECT_EQ(glass->alerts[0].button2, "dialog_cancel");
    glass->WindowModalAlert_Response(gxVidmoorDestinationGlass::kDeleteAlert, 2, false);
    const size_t before = server->Requests().size();
    glass->WindowModalAlert_Response(gxVidmoorDestinationGlass::kDeleteAlert, 1, false);
    ASSERT_TRUE(
        Until([&] { return server->Trail().size() > before + 1 && !glass->GetVidmoorAPI()->IsBusy(); }));
    auto trail = server->Trail();
    EXPECT_EQ(trail[before], "DELETE /vidmoor/v3/liveBroadcasts");
    EXPECT_EQ(trail[before + 1], "GET /vidmoor/v3/liveBroadcasts") << "the list is reloaded";
    ASSERT_TRUE(Settled(*glass));

    ASSERT_TRUE(glass->HandleCommand("cmd_new_event"));
    ASSERT_EQ(glass->dialogs.size(), 1u);
    EXPECT_EQ(glass->dialogs[0].first, gxVidmoorDestinationGlass::kNewEventDialog);
    EXPECT_EQ(glass->dialogs[0].second, "My Event Title");
    zRecord event;
    glass->GetVidmoorAPI()->FillDefaultEventParameters(event);
    event.SetCString("title", "Launch");
    zRecord result;
    result.SetInt32(z4CC("bttn"), 1);
    result.AddChild(new zRecord(event));
    const size_t created = server->Requests().size();
    glass->WindowModalCustom_Response(gxVidmoorDestinationGlass::kNewEventDialog, result);
    EXPECT_EQ(std::string(glass->StatusText()), "Creating the event Launch...");
    ASSERT_TRUE(Until([&] {
        const auto t = server->Trail();
        return t.size() > created + 3 && t.back() == "GET /vidmoor/v3/videoCategories" &&
               !glass->GetVidmoorAPI()->IsBusy();
    }));
    trail = server->Trail();
    EXPECT_EQ(trail[created], "POST /vidmoor/v3/liveBroadcasts");
    EXPECT_EQ(trail[created + 1], "PUT /vidmoor/v3/videos");
    EXPECT_EQ(trail[created + 2], "POST /vidmoor/v3/liveStreams") << "no unbound 720p stream to reuse";
    EXPECT_EQ(trail[created + 3], "POST /vidmoor/v3/liveBroadcasts/bind");
}

TEST_F(VidmoorGlassTest, TheAutomationAdapterStartsTheBroadcastOfTheRecord) {
    TestGlass* glass = Open(state(broadcast("b1", "s1"), stream("s1", "720p")));
    gxVidmoorLiveEventService service(*glass);
    EXPECT_FALSE(service.IsLoggedIn());
    ASSERT_TRUE(glass->HandleCommand("cmd_vidmoor_login"));
    ASSERT_TRUE(Settled(*glass));
    EXPECT_TRUE(service.IsLoggedIn());
    zRecord output;
    service.GetGlassSettings(output);
    moOutputAccessor(output).SetPresetName("Vidmoor: 720p Recommended");
    EXPECT_TRUE(service.FullyConfigured(output));
    zRecord event;
    ASSERT_TRUE(service.GetEventForID("b1", event));
    zString id, title, status;
    service.DescribeEvent(event, id, title, status);
    EXPECT_STREQ(title.Str(), "Show b1");
    EXPECT_STREQ(status.Str(), "ready");
    service.StartLiveEvent("b1");
    ASSERT_TRUE(Until([&] {
        zRecord e;
        zString i, t, s;
        if (service.GetEventForID("b1", e)) service.DescribeEvent(e, i, t, s);
        return s.Str() && std::string(s.Str()) == "live";
    }));
    zString last;
    service.GetLastStatus(last, true);
    EXPECT_STREQ(last.Str(), "Done");
    EXPECT_FALSE(service.GetEventForID("nope", event));
}

} // namespace
