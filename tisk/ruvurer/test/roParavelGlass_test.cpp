// The companion source's settings panel built from the bundle's own
// description in a host window and driven as the user drives it: the address
// and sound box write the source's configuration, apply commits it and
// reconnects, a sender that cannot be reached greys the size fields with an
// alert, and the received picture's size reaches the panel as a posted update.
#include "eFlow.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "roPresenter.h"
#include "roPresenterRenderersFactory.h"
#include "roPresenterRenderersGlass.h"
#include "roRenderManager.h"
#include "roXISourceGUI.h"
#include "ruvurer_test_support.h"
#include "zObserverHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace orimapp_test;
using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");

// The host's side of the panel: a commit stores nothing but hands the
// configuration to the factory, as the sources manager does.
class Functions : public roSourceGUIFunctions {
public:
    void CommitSettings() override {
        ++commits;
        zRecord out;
        if (factory && configuration)
            factory->ChangeConfigurationSettings(configuration->AsCString("unique_id", ""), *configuration,
                                                 out);
    }
    bool RefreshSelectedMediaOnShotEditorWindow() override { return false; }
    void ResetPosition() override {}
    int commits = 0;
    roPresenterRenderersFactory* factory = nullptr;
    zRecord* configuration = nullptr;
};

zRecord Discovered(const char* name, const char* host, const std::string& txt) {
    zRecord r;
    r.SetCString("name", name);
    r.SetCString("host", host);
    r.SetCString("txt", txt.c_str());
    return r;
}

class roParavelGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        // Entering the shipped bundle makes its resources known.
        auto* bundleMethods = new RecordingMethods;
        bundleMethods->AddRef(); // the reference the host hands over
        bundle = EnterBundle("Paravel", bundleMethods);
        bundleMethods->Release(); // the bundle's factory holds its own
        ASSERT_NE(bundle, nullptr);
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
        for (const char* tag : {"eView", "eTextField", "eCheckBox", "eButton", "eTitle", "eStaticText"})
            store.RegisterView(tag, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        // The factory joins the main-thread handler: here the one the test drains.
        savedMain = zObserverHandler::MainThreadObserverHandler();
        zObserverHandler::SetMainThreadObseverHandler(wm->MainEventLoop_ObserverHandler());
        methods = new RecordingMethods;
        factory = new roPresenterRenderersFactory(methods);
        functions.factory = factory;
        functions.configuration = &configuration;
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        if (factory) factory->Release();
        zObserverHandler::SetMainThreadObseverHandler(savedMain);
        wm.reset();
        app.reset();
        methods->Release();
        if (bundle) bundle->Release();
    }
    // A window whose top view the panel is built into, through the given GUI interface.
    eGlass* Open(roXISourceGUI* gui, int expected = 0) {
        zRecord description;
        zXML::ParseBuffer(
            1, &description,
            "<window name='settings'><rect left='0' top='0' width='400' height='300'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(),
                                      "<eFlow name='host' direction='v' width='400' height='300'/>", &top),
                  0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        eGlass* glass = nullptr;
        EXPECT_EQ(gui->CreateSourceGUI(&store, app->Purse(), top, &functions, 0, configuration, &glass),
                  expected);
        if (glass) window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    roPresenterRenderersGlass* Open() { return static_cast<roPresenterRenderersGlass*>(Open(factory)); }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    std::string Text(const char* name) { return View(name)->AsCString(kText, ""); }
    std::string Title(const char* name) { return View(name)->AsCString(kTitle, ""); }
    bool Ghosted(const char* name) { return View(name)->IsGhosted(false); }
    void UserTypes(const char* name, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(kText, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    // The box's click, as the widget makes it: only its value changes.
    void UserTicks(const char* name, bool on) {
        sash->LockWrite();
        View(name)->SetInt32(kValue, on ? 1 : 0, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    // The configuration the factory reported for a discovered sender.
    void TakeAnnounced(size_t index) {
        ASSERT_GT(methods->announced.size(), index);
        configuration.MakeEmpty();
        configuration.Copy(methods->announced[index].configuration, true, false);
    }

    roRendererFactory2* bundle = nullptr;
    zObserverHandler* savedMain = nullptr;
    RecordingMethods* methods = nullptr;
    roPresenterRenderersFactory* factory = nullptr;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    Functions functions;
    zRecord configuration;
};

TEST_F(roParavelGlassTest, TheShippedBundleBuildsThePanelFromItsOwnDescription) {
    void* iface = nullptr;
    ASSERT_EQ(bundle->QueryInterface("roXISourceGUI", &iface), 0);
    auto* gui = static_cast<roXISourceGUI*>(iface);
    configuration.SetCString("unique_id", "");
    Open(gui, -1); // no id, no panel
    // A source added by hand: no presenter yet, an empty address.
    configuration.SetCString("unique_id", "by-hand");
    configuration.SetCString("ip", "");
    ASSERT_NE(Open(gui), nullptr);
    for (const char* name : {"presenter_ip", "use_audio", "video_frame_width", "video_frame_height",
                             "frame_dimensions", "apply_button", "reset_button"})
        EXPECT_NE(View(name), nullptr) << name;
    EXPECT_FALSE(Ghosted("presenter_ip"));
    EXPECT_TRUE(Ghosted("video_frame_width"));
    EXPECT_TRUE(Ghosted("video_frame_height"));
    EXPECT_EQ(Title("frame_dimensions"), "");
    gui->Release();
}

TEST_F(roParavelGlassTest, AVersionOneSenderGreysTheSoundBoxAndALaterOneDoesNot) {
    struct Case {
        const char* txt;
        bool ghosted;
    } cases[] = {{"\x03v=1", true}, {"", true}, {"\x03v=2", false}};
    int index = 0;
    for (const Case& c : cases) {
        const std::string host = "sender" + std::to_string(index) + ".local.";
        factory->HandleDiscovery(Discovered("Sender", host.c_str(), c.txt));
        TakeAnnounced(index++);
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Text("presenter_ip"), host);
        EXPECT_FALSE(Ghosted("presenter_ip"));
        EXPECT_EQ(Title("frame_dimensions"), "0 x 0");
        EXPECT_EQ(Ghosted("use_audio"), c.ghosted) << "txt '" << c.txt << "'";
        EXPECT_FALSE(Ghosted("video_frame_width"));
        EXPECT_NE(factory->OpenGlass(), nullptr);
    }
}

TEST_F(roParavelGlassTest, TheSoundBoxWritesAtOnceAndTheMethodChangesOnlyWhenApplied) {
    factory->HandleDiscovery(Discovered("Desk", "desk.local.", std::string("\x03v=2", 4)));
    TakeAnnounced(0);
    roPresenter* presenter = factory->Presenter("desk");
    presenter->SetPresenterMethodWithAudio(false, true);
    // Connected (no picture asked for yet, so no sender is needed).
    zRecord open(configuration);
    open.SetBool("use_audio", false);
    ASSERT_EQ(presenter->Open(open), 0);
    ASSERT_TRUE(presenter->IsConnected());
    const std::string before = presenter->Method().Str();
    roPresenterRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    // The sender's method decides the box and the configuration.
    EXPECT_FALSE(View("use_audio")->AsBool(kValue, true));
    EXPECT_FALSE(configuration.AsBool("use_audio", true));

    UserTicks("use_audio", true);
    EXPECT_TRUE(configuration.AsBool("use_audio", false));
    EXPECT_EQ(presenter->Method().Str(), before);
    EXPECT_EQ(functions.commits, 0);

    // The user types another address and applies: committed, the presenter
    // takes the address and the method, and stays connected.
    UserTypes("presenter_ip", "desk.lan");
    EXPECT_STREQ(configuration.AsCString("ip", ""), "desk.lan");
    EXPECT_TRUE(configuration.AsBool("use_video", false));
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    wm->Drain();
    EXPECT_EQ(functions.commits, 1);
    EXPECT_STREQ(presenter->Address().Str(), "desk.lan");
    EXPECT_NE(presenter->Method().Str(), before);
    EXPECT_TRUE(presenter->IsConnected());
    EXPECT_FALSE(presenter->AddressMissing());
    EXPECT_FALSE(Ghosted("video_frame_width"));
    EXPECT_TRUE(View("use_audio")->AsBool(kValue, false));
    EXPECT_TRUE(sash->DialogQueue().empty());
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));
    presenter->Close();
}

TEST_F(roParavelGlassTest, ApplyingAnAddressThatDoesNotConnectAlertsAndGreysTheSize) {
    factory->HandleDiscovery(Discovered("Desk", "desk.local.", std::string("\x03v=2", 4)));
    TakeAnnounced(0);
    functions.factory = nullptr; // the host commits, nothing reconnects
    roPresenterRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    roPresenter* presenter = factory->Presenter("desk");
    ASSERT_FALSE(presenter->IsConnected());
    UserTypes("presenter_ip", "10.0.0.9");
    // Apply arriving as the host's command record.
    zRecord message;
    auto* child = new zRecord;
    child->SetCString(kCommand, "cmd_apply");
    message.AddChild(child);
    EXPECT_TRUE(glass->handle_Default(0, &message, nullptr, nullptr));
    EXPECT_EQ(functions.commits, 1);
    EXPECT_STREQ(presenter->Address().Str(), "10.0.0.9");
    EXPECT_TRUE(presenter->AddressMissing());
    EXPECT_TRUE(Ghosted("video_frame_width"));
    EXPECT_TRUE(Ghosted("video_frame_height"));

    // A record without a command, or an unknown one, is not the panel's.
    zRecord empty;
    EXPECT_FALSE(glass->handle_Default(0, &empty, nullptr, nullptr));
    EXPECT_FALSE(glass->handle_Default(0, nullptr, nullptr, nullptr));
}

TEST_F(roParavelGlassTest, ThePictureSizeArrivesAsAPostedUpdateWhileThePanelIsOpen) {
    factory->HandleDiscovery(Discovered("Desk", "desk.local.", std::string("\x03v=2", 4)));
    TakeAnnounced(0);
    factory->SetFrameDimsForGlass(640, 360); // no panel: nothing to tell
    roPresenterRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    ASSERT_EQ(factory->OpenGlass(), glass);
    factory->SetFrameDimsForGlass(1280, 720);
    EXPECT_EQ(Title("frame_dimensions"), "0 x 0") << "posted, not called";
    wm->Drain();
    EXPECT_EQ(Title("frame_dimensions"), "1280 x 720");

    // "OnResetOffsets" re-anchors the sound and leaves the command to others.
    roRenderManager* manager = factory->Presenter("desk")->RenderManager();
    ASSERT_NE(manager, nullptr);
    zRecord message;
    auto* child = new zRecord;
    child->SetCString(kCommand, "OnResetOffsets");
    message.AddChild(child);
    EXPECT_FALSE(glass->handle_Default(0, &message, nullptr, nullptr));
    EXPECT_FALSE(manager->AudioAnchored());

    // The window closes: the factory forgets the panel and posts nothing more.
    wm->AttemptCloseWindow(window->WindowID());
    wm->Drain();
    window = nullptr;
    EXPECT_EQ(factory->OpenGlass(), nullptr);
    factory->SetFrameDimsForGlass(320, 240);
    wm->Drain();
}

TEST_F(roParavelGlassTest, DiscoveryResultsPostedToTheFactoryBecomeSources) {
    EXPECT_EQ(factory->DocumentBasketLoaded(), 0);
    EXPECT_TRUE(factory->Browsing());
    EXPECT_EQ(factory->DocumentBasketLoaded(), 0); // the browse starts once
    auto* result = new zRecord;
    result->SetUInt32(zRecord::kWhatID, 0x63426A2B);
    result->SetCString("name", "Studio");
    result->SetCString("host", "studio.local.");
    result->SetCString("txt", "\x03v=2");
    ASSERT_EQ(zObserverHandler::PostNotification(factory->ObserverID(), result, 0), 0);
    wm->Drain();
    ASSERT_EQ(methods->announced.size(), 1u);
    EXPECT_STREQ(methods->announced[0].source.uniqueID, "studio");
    EXPECT_EQ(factory->DiscoveredVersion(), 2);
}

} // namespace
