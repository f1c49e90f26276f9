// The sync-test settings panel built from the bundle's own description in a
// window, driven as the user drives it: the tone switch reaches the audio
// renderer through the host's commit, and the developer buttons reach the
// host methods.
#include "eFlow.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "eSash.h"
#include "ePurse.h"
#include "eView.h"
#include "moMediaRecord.h"
#include "orimapp_test_support.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roXISourceGUI.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orimapp_test;
using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kCommand = z4CC("cmd.");

// The host's settings window: commits the glass's record to the live source.
class Functions : public roSourceGUIFunctions {
public:
    void CommitSettings() override {
        ++commits;
        if (renderer) {
            zRecord out;
            renderer->ChangeConfigurationSettings(*configuration, 0, out);
        }
    }
    bool RefreshSelectedMediaOnShotEditorWindow() override { return false; }
    void ResetPosition() override {}
    int commits = 0;
    zRecord* configuration = nullptr;
    roRenderer2* renderer = nullptr;
};

class roTickmereGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        methods = new RecordingMethods;
        methods->AddRef();
        factory = EnterBundle("Tickmere", methods);
        ASSERT_NE(factory, nullptr);
        void* iface = nullptr;
        ASSERT_EQ(factory->QueryInterface("roXISourceGUI", &iface), 0);
        gui = static_cast<roXISourceGUI*>(iface);
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
        for (const char* tag : {"eView", "eTextField", "ePopup", "eCheckBox", "eButton", "eStaticText"})
            store.RegisterView(tag, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        functions.configuration = &configuration;
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
        if (gui) gui->Release();
        if (factory) factory->Release();
        methods->Release();
    }
    // The host's settings window with the panel built into it and its glass embedded.
    eGlass* Open() {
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
        EXPECT_EQ(gui->CreateSourceGUI(&store, app->Purse(), top, &functions, 0, configuration, &glass), 0);
        if (glass) window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    void UserSets(const char* name, unsigned variable, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(variable, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<std::string> HostCalls() {
        std::lock_guard<std::mutex> hold(methods->lock);
        return methods->calls;
    }

    RecordingMethods* methods = nullptr;
    roRendererFactory2* factory = nullptr;
    roXISourceGUI* gui = nullptr;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    Functions functions;
    zRecord configuration;
};

TEST_F(roTickmereGlassTest, TheToneSwitchReachesTheAudioRendererThroughTheCommit) {
    roBufferGroup2* group = new roBufferGroup2;
    roRenderer2* audio = nullptr;
    ASSERT_EQ(factory->CreateRendererFromSourceID("roTickmereRenderers", configuration, z4CC("audo"), *group,
                                                  &audio),
              0);
    functions.renderer = audio;
    // Without the key the box shows unchecked, though the renderer plays.
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(View("useaudio_checkbox"), nullptr);
    EXPECT_FALSE(View("useaudio_checkbox")->AsBool(kValue, true));
    EXPECT_EQ(functions.commits, 0);

    auto loud = [&] {
        roBuffer2* buffer = nullptr;
        EXPECT_EQ(audio->Cue(&buffer, ro_renderer_params{2000000}), 0);
        const bool any = std::any_of(buffer->GetStorage(), buffer->GetStorage() + buffer->StorageSize(),
                                     [](unsigned char b) { return b != 0; });
        buffer->Release();
        return any;
    };
    EXPECT_TRUE(loud());
    // Ticking the box alone stores nothing: the box's command reads it.
    UserSets("useaudio_checkbox", kValue, "1");
    EXPECT_EQ(functions.commits, 0);
    UserSets("useaudio_checkbox", kCommand, "cmd_checkbox");
    EXPECT_EQ(functions.commits, 1);
    EXPECT_TRUE(configuration.AsBool("audioActive", false));
    // Unticked and committed: the cues go silent.
    UserSets("useaudio_checkbox", kValue, "0");
    UserSets("useaudio_checkbox", kCommand, "cmd_checkbox");
    EXPECT_EQ(functions.commits, 2);
    EXPECT_FALSE(configuration.AsBool("audioActive", true));
    EXPECT_FALSE(loud());
    // A text change stores the screen and commits too.
    UserSets("tickmere_name", kText, "studio");
    EXPECT_EQ(functions.commits, 3);
    EXPECT_TRUE(Log().empty()) << Log().front();
    audio->Release();
    group->Release();
}

TEST_F(roTickmereGlassTest, DeveloperButtonsCallTheHostAndOtherCommandsPassOn) {
    configuration.SetBool("audioActive", true);
    eGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(View("useaudio_checkbox")->AsBool(kValue, false));

    UserSets("thumbnail_button", kCommand, "cmd_update_thumbnail");
    UserSets("useinterrupt_checkbox", kValue, "1");
    UserSets("interrupt_button", kCommand, "cmd_interrupt_dataflow");
    UserSets("useinterrupt_checkbox", kValue, "0");
    UserSets("interrupt_button", kCommand, "cmd_interrupt_dataflow");
    EXPECT_EQ(HostCalls(),
              (std::vector<std::string>{"thumbnail:roTickmereRenderers", "flow:roTickmereRenderers:1",
                                        "flow:roTickmereRenderers:0"}));
    // The test alert is the glass's own; nothing reaches the window or the application.
    UserSets("test_button", kCommand, "cmd_test_button");
    EXPECT_TRUE(Log().empty());
    // A command the glass does not know goes on up.
    UserSets("test_button", kCommand, "cmd_not_ours");
    EXPECT_FALSE(Log().empty());

    // Without the interrupt box the command is taken and sends nothing.
    Log().clear();
    eView* box = View("useinterrupt_checkbox");
    sash->LockWrite();
    box->SetName("renamed_checkbox");
    sash->UnlockWrite();
    EXPECT_TRUE(glass->HandleCommand("cmd_interrupt_dataflow"));
    EXPECT_EQ(HostCalls().size(), 3u);
    EXPECT_FALSE(glass->HandleCommand("cmd_unknown"));
}

TEST_F(roTickmereGlassTest, APanelWithoutItsDescriptionIsNotBuilt) {
    eView* parent = nullptr;
    ASSERT_EQ(store.NewGUIFromXML(app->Purse(), "<eFlow name='host'/>", &parent), 0);
    eGlass* glass = reinterpret_cast<eGlass*>(0x1);
    ePurse bare; // no resources to read the description with
    EXPECT_EQ(gui->CreateSourceGUI(&store, &bare, parent, &functions, 0, configuration, &glass), -1);
    EXPECT_EQ(glass, nullptr);
    delete parent;
}

} // namespace
