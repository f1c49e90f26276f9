// The capture-card settings panel built from the bundle's own descriptions in
// a window over simulated cards and driven as the user drives it: the mode
// list switches the card, the box stores the deinterlace decision, and a card
// that finds the format by itself shows what it found.
#include "dlDeckLinkAPI.h"
#include "dlSimulator.h"
#include "eFlow.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "roRendererFactory2.h"
#include "roXISourceGUI.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace orimapp_test;
using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTitle = z4CC("titl");

const dlSimulatedMode kModes[] = {
    {"1080i50", 1920, 1080, 1000, 25000, dlFourCC("Hi50")},
    {"720p50", 1280, 720, 1000, 50000, dlFourCC("hp50")},
    {"PAL", 720, 576, 1000, 25000, dlFourCC("pal ")},
};

using PopupView = orimapp_test::ItemsPopup;

class Functions : public roSourceGUIFunctions {
public:
    void CommitSettings() override { ++commits; }
    bool RefreshSelectedMediaOnShotEditorWindow() override { return false; }
    void ResetPosition() override {}
    int commits = 0;
};

class roInlettaGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        dlSimulator_RemoveAll();
        dlSimulator_AddDevice("Card A", kModes, 3, 0);
        dlSimulator_SetModelName("Card A", "Recorder");
        dlSimulator_AddDevice("Card B", kModes, 3, 0);
        dlSimulator_SetModelName("Card B", "Studio");
        dlSimulator_SetInput("Card B", 1, 1);
        methods = new RecordingMethods;
        methods->AddRef();
        factory = EnterBundle("Inletta", methods);
        ASSERT_NE(factory, nullptr);
        void* iface = nullptr;
        ASSERT_EQ(factory->QueryInterface("roXISourceGUI", &iface), 0);
        gui = static_cast<roXISourceGUI*>(iface);
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
        for (const char* tag : {"eView", "eCheckBox", "eStaticText"})
            store.RegisterView(tag, eView::Factory);
        store.RegisterView("ePopup", PopupView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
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
        dlSimulator_RemoveAll();
    }
    int OpenSource(const char* id, const char* format) {
        zRecord source, out;
        source.SetCString("usn", id);
        source.SetCString("format", format);
        return factory->OpenSource(id, source, out);
    }
    eGlass* Open(int expected = 0) {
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
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    std::string Title(const char* name) { return View(name)->AsCString(kTitle, ""); }
    void UserSets(const char* name, unsigned variable, int value) {
        sash->LockWrite();
        View(name)->SetInt32(variable, value, 1);
        sash->UnlockWrite();
        wm->Drain();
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

TEST_F(roInlettaGlassTest, TheModeListSwitchesTheCardAndTheBoxStoresTheDecision) {
    ASSERT_EQ(OpenSource("Recorder_1", "SD 625i/50 PAL"), 0);
    configuration.SetCString("unique_id", "");
    configuration.SetCString("usn", "Recorder_1");
    configuration.SetCString("format", "SD 625i/50 PAL");
    ASSERT_NE(Open(), nullptr);
    auto* popup = static_cast<PopupView*>(View("frame_resolution"));
    ASSERT_EQ(popup->items.ChildCount(), 17);
    ASSERT_NE(popup->CurrentItem(), nullptr);
    EXPECT_STREQ(popup->CurrentItem()->AsCString(kTitle, ""), "SD 625i/50 PAL");
    EXPECT_EQ(Title("frame_dimensions"), "720 x 576");
    EXPECT_EQ(Title("frame_rate"), "50.00");
    // An interlaced signal: deinterlaced until the user decides.
    EXPECT_FALSE(View("use_deinterlacing")->IsGhosted(false));
    EXPECT_TRUE(View("use_deinterlacing")->AsBool(kValue, false));
    UserSets("use_deinterlacing", kValue, 0);
    EXPECT_EQ(configuration.AsInt32("use_deinterlacing", -1), 2);

    // The user picks 720p50: the card is switched and the panel follows.
    const int index = popup->FindItemByTitle("HD 720p50", false);
    ASSERT_GE(index, 0);
    UserSets("frame_resolution", kSelected, index);
    dlSimulatedState state{};
    ASSERT_EQ(dlSimulator_GetState("Card A", &state), 0);
    EXPECT_EQ(state.inputMode, dlFourCC("hp50"));
    EXPECT_EQ(state.streaming, 1);
    EXPECT_STREQ(configuration.AsCString("format", ""), "HD 720p50");
    EXPECT_EQ(Title("frame_dimensions"), "1280 x 720");
    // The user's "no" stays the decision for the progressive signal too.
    EXPECT_FALSE(View("use_deinterlacing")->AsBool(kValue, true));
    EXPECT_EQ(functions.commits, 0);
}

TEST_F(roInlettaGlassTest, ACardThatFindsTheFormatShowsItOnceTheSignalIsKnown) {
    ASSERT_EQ(OpenSource("Studio_2", ""), 0);
    configuration.SetCString("usn", "Studio_2");
    eGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(View("frame_resolution"), nullptr); // the panel without the mode list
    EXPECT_EQ(Title("Decklink_frame_format_out"), "");
    glass->Ticker_Tick(0); // no frame yet: nothing to show
    EXPECT_EQ(Title("Decklink_frame_format_out"), "");

    // The card reports PAL and delivers a frame; the update reaches the panel.
    ASSERT_EQ(dlSimulator_ChangeFormat("Card B", dlFourCC("pal ")), 0);
    std::vector<uint8_t> picture(1440 * 576, 0x10);
    ASSERT_EQ(dlSimulator_Feed("Card B", 720, 576, 1440, picture.data(), nullptr, 0), 0);
    // The update crosses threads: room for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Title("Decklink_frame_format_out").empty() && std::chrono::steady_clock::now() < deadline) {
        wm->Drain();
        glass->Ticker_Tick(0);
        usleep(5000);
    }
    EXPECT_EQ(Title("Decklink_frame_format_out"), "SD 625i/50 PAL");
    EXPECT_EQ(Title("frame_dimensions"), "720 x 576");

    // A later change detected by the card arrives as a posted update.
    ASSERT_EQ(dlSimulator_ChangeFormat("Card B", dlFourCC("hp50")), 0);
    wm->Drain();
    EXPECT_EQ(Title("Decklink_frame_format_out"), "HD 720p50");
    EXPECT_EQ(Title("frame_dimensions"), "1280 x 720");
    EXPECT_TRUE(View("use_deinterlacing")->IsGhosted(false)); // progressive, nothing decided

    // The host's apply command commits.
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    EXPECT_EQ(functions.commits, 1);
    EXPECT_TRUE(glass->HandleCommand("cmd_checkbox"));
    EXPECT_FALSE(glass->HandleCommand("cmd_other"));
}

TEST_F(roInlettaGlassTest, WithoutAnIdThereIsNoPanelAndWithoutAnInputOnlyTheStoredChoice) {
    Open(-1);
    configuration.SetCString("usn", "Elsewhere_5");
    configuration.SetInt32("use_deinterlacing", 2);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Title("frame_dimensions"), "");
    EXPECT_FALSE(View("use_deinterlacing")->IsGhosted(false));
    EXPECT_FALSE(View("use_deinterlacing")->AsBool(kValue, true));
    auto* popup = static_cast<PopupView*>(View("frame_resolution"));
    UserSets("frame_resolution", kSelected, popup->FindItemByTitle("HD 1080i50", false));
    EXPECT_STREQ(configuration.AsCString("format", ""), "HD 1080i50");
}

} // namespace
