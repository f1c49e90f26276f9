// The encoder presets window and the visible-preset filter in this process:
// the window built from the application's description over the real preset
// store, panels made by movie-file plug-ins living in the test program, user
// presets saved to and read back from the preference file.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "eDataGlass.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "ePrefs.h"
#include "eResources.h"
#include "eView.h"
#include "gxApp.h"
#include "gxEncoderPresets.h"
#include "gxEncoderPresetsGlass.h"
#include "gxEncoderSettingsPanel.h"
#include "gxFilterVisiblePresetsGlass.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMovie.h"
#include "moPlim.h"
#include "moXIExportGUI.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr unsigned kSelected = z4CC("sele");

class PresetsGlassBootEnv : public testing::Environment {
public:
    void SetUp() override {
        zBoot::Startup();
        moPlim::string_defines();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPresetsGlassBootEnv = testing::AddGlobalTestEnvironment(new PresetsGlassBootEnv);

// The settings panel of a format: the record it shows, as the user left it.
class PanelGlass : public eDataGlass {
public:
    PanelGlass(ePurse& purse, const char* name) : eDataGlass(purse) {
        zRecord parsed;
        zXML::ParseBuffer(1, &parsed, (std::string("<eView name=\"") + name + "\"/>").c_str());
        GuiRecord().Copy(parsed.ChildCount() == 1 ? *parsed.Child(0) : parsed, true, false);
    }
    zRecord shown{"movie"};
    unsigned flags = 0;
};

// A movie of a test format whose export settings are a PanelGlass.
class PanelMovie : public moMovie, public moXIExportGUI {
public:
    PanelMovie(unsigned id, const char* name) : fID(id), fName(name) {}
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "moXIExportGUI") == 0) {
            moMovie::AddRef();
            *out = static_cast<moXIExportGUI*>(this);
            return 0;
        }
        return moMovie::QueryInterface(name, out);
    }
    int AddRef() override { return moMovie::AddRef(); }
    int Release() override { return moMovie::Release(); }
    bool HasOrimViewInterface() override { return true; }
    void SetOrimViewInterface(eView*, eDataGlass* glass) override {
        fGlass = static_cast<PanelGlass*>(glass);
    }
    int GetOrimViewInterface(const zRecord& settings, unsigned codecFlags, ePhoenix& store, ePurse& purse,
                             const zRecord*, eView** view, eDataGlass** glass) override {
        auto* made = new PanelGlass(purse, (fName + "_panel").c_str());
        made->shown.Copy(settings, true, false);
        made->flags = codecFlags;
        const int result = made->CreateView(store, view);
        if (result != 0) {
            delete made;
            return result;
        }
        fGlass = made;
        *glass = made;
        ++Built();
        return 0;
    }
    int GetOrimViewSettings(zRecord& out) override {
        if (!fGlass) return -1;
        out.Copy(fGlass->shown, true, false);
        return 0;
    }
    int ChangeOrimViewSettings(const zRecord& settings) override {
        if (!fGlass) return -1;
        fGlass->shown.Copy(settings, true, false);
        return 0;
    }
    unsigned CountTracks() const override { return 0; }
    int TrackInformation(unsigned, moMediaRecord&) override { return -1; }
    unsigned FormatID() const override { return fID; }
    const char* FormatName() const override { return fName.c_str(); }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString&) override { return -1; }
    static int& Built() {
        static int built = 0;
        return built;
    }

private:
    unsigned fID;
    std::string fName;
    PanelGlass* fGlass = nullptr;
};

class PanelMovieFile : public moXIMovieFile, public xCUnknown {
public:
    PanelMovieFile(unsigned id, const char* name) : fID(id), fName(name) {}
    XCUNKNOWN_FORWARD_IUNKNOWN
    int LoadMovie(const char*, moMovie**, const zRecord&, moAppFunctions&) override { return -1254; }
    int CreateMovie(moMovie** out) override {
        *out = new PanelMovie(fID, fName.c_str());
        return 0;
    }
    bool SupportsCreateMovie() const override { return true; }
    bool SupportsOutput(const zRecord&) const override { return true; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return -1;
    }
    int GenerateSummaryString(const zRecord&, zString& out, mo_lookup_proc) override {
        out = ("summary of " + fName).c_str();
        return 0;
    }
    int GetEstimatedBitRate(const zRecord&, int* out) override {
        *out = 0;
        return 0;
    }
    unsigned FormatID() const override { return fID; }
    const char* FormatName() const override { return fName.c_str(); }

private:
    unsigned fID;
    std::string fName;
};

class PanelPlugin : public jigPlugin {
public:
    PanelPlugin(unsigned id, const char* name) : fFile(new PanelMovieFile(id, name)) {}
    int QueryInterface(const char* name, void** out) override {
        if (!name || std::strcmp(name, "moXIMovieFile") != 0) {
            if (out) *out = nullptr;
            return -1;
        }
        if (out) {
            fFile->AddRef();
            *out = static_cast<moXIMovieFile*>(fFile);
        }
        return 0;
    }
    PanelMovieFile* fFile; // lives with the process
};

class PresetsTestApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    eWindowManager* window_manager() const override { return windows; }
    ePhoenix* GetPhoenix() override { return store; }
    void ShowHelpHTML(const char* page, const char* anchor) override {
        help.push_back(std::string(page) + "#" + (anchor ? anchor : ""));
    }
    TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
    std::vector<std::string> help;
};

class TestPresetsGlass : public gxEncoderPresetsGlass {
public:
    using gxEncoderPresetsGlass::gxEncoderPresetsGlass;
    void size_alert(const char* message, const char* informative) override {
        alerts.push_back(std::string(message) + "|" + informative);
    }
    std::vector<std::string> alerts;
};

class StoreMessages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == gxEncoderPresets::kMessage && message)
            got.push_back(message->AsInt32("exportPresetMsg", 0));
    }
    std::vector<int> got;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "gui" element's first child of a description file.
std::string gui_of(const fs::path& file, const char* name) {
    const std::string xml = read_text(file);
    const size_t begin = xml.find(std::string("name=\"") + name + "\"");
    const size_t open = begin == std::string::npos ? begin : xml.rfind('<', begin);
    const size_t end = xml.rfind("</gui>");
    if (open == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(open, end - open);
}

class gxEncoderPresetsGlassTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxencoderpresetsglass_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kAppResources / "export_gui.xml"))
            << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        eResources::Default()->SetBasePaths(kAppResources.c_str(), (fDir / "PlugIns").c_str());
        static jigManager* manager = [] {
            auto* m = new jigManager;
            m->Add(new PanelPlugin(10, "Flash"));
            m->Add(new PanelPlugin(11, "QuickTime"));
            return m;
        }();
        ASSERT_EQ(moFiles::LoadAddons(*manager), 0);
        app = std::make_unique<PresetsTestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        app->windows = wm.get();
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        for (const char* kind : {"eCheckBox", "ePopup", "eTextField", "eButton", "eStaticText", "ewGridList"})
            store.RegisterView(kind, eView::Factory);
        app->store = &store;
        zRecord empty;
        ASSERT_EQ(ePrefs::SavePrefs(0, empty, prefs_file()), 0);
        StartStore();
        handler.AddObserver(&messages);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        gxEncoderPresets::Shutdown();
        handler.RemoveObserver(messages.ObserverID());
        static jigManager* empty = new jigManager;
        moFiles::LoadAddons(*empty);
        wm.reset();
        app.reset();
        fs::remove_all(fDir);
    }
    const char* prefs_file() { return app->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml"); }
    // The store as the application starts it: presets from the application's files and the preference file.
    gxEncoderPresets* StartStore() {
        gxEncoderPresets::Startup(app.get());
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        presets->SetBeamFunctions(app.get());
        presets->SetFileNames("", "encoder_presets.xml");
        zRecord info;
        presets->SetAppInfo(info);
        res = std::make_unique<eResources>();
        res->SetBasePaths(kAppResources.c_str(), kAppResources.c_str());
        EXPECT_EQ(presets->LoadEncoderFromResources(res.get(), false), 0);
        presets->Observe(messages.ObserverID());
        return presets;
    }
    // A window with its views from the description file and the glass embedded.
    eSash* Open(const char* file, const char* gui, eGlass* made) {
        const std::string xml = gui_of(kAppResources / file, gui);
        EXPECT_FALSE(xml.empty());
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), xml.c_str(), &top), 0);
        return Embed(top, made);
    }
    // A window with those views and the glass embedded.
    eSash* Embed(eView* top, eGlass* made) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='640' height='520'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(made);
        wm->Drain();
        return sash;
    }
    TestPresetsGlass* OpenPresets(const char* name, unsigned flags = 6, float aspect = 1.5f) {
        glass = new TestPresetsGlass(app.get(), app->ApplicationInfo(), name, flags, aspect);
        Open("export_gui.xml", gxEncoderPresetsGlass::kGuiName, glass);
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    // The user picks an entry of a popup.
    void Pick(const char* popup, int index) {
        sash->LockWrite();
        View(popup)->SetInt32(kSelected, index);
        sash->UnlockWrite();
        wm->Drain();
    }
    int MenuIndex(const zRecord& menu, const char* command) {
        for (int i = 0; i < menu.ChildCount(); ++i)
            if (std::strcmp(menu.Child(i)->AsCString(z4CC("cmd."), ""), command) == 0) return i;
        return -1;
    }
    PanelGlass* Panel() { return static_cast<PanelGlass*>(glass->PanelGlass()); }
    zRecord* VideoTrack(zRecord& movie) {
        for (zRecord* track : movie.ChildList())
            if (static_cast<unsigned>(track->AsInt32(kMoType, 0)) == kMoVideo) return track;
        return nullptr;
    }
    std::vector<int> Messages() {
        while (handler.ObserveOneMessage() == 0) {
        }
        std::vector<int> got;
        got.swap(messages.got);
        return got;
    }
    // Makes a user preset through the window's new-name answer.
    void SaveAs(const char* name) {
        glass->HandleCommand("cmd_saveas");
        glass->WindowModalRequest_Response(gxEncoderPresetsGlass::kNameRequest, 1, name);
        wm->Drain();
    }

    fs::path fDir;
    std::unique_ptr<PresetsTestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    std::unique_ptr<eResources> res;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    TestPresetsGlass* glass = nullptr;
    zObserverHandler handler{"presets glass test"};
    StoreMessages messages;
};

TEST(gxEncoderPresetsGlassSizes, TrackSizesAreLimitedAndRoundedForTheirCodec) {
    const struct {
        const char* codec;
        unsigned type;
        int width, height, storedWidth, storedHeight;
        bool reported;
    } cases[] = {
        {"x264", kMoVideo, 1919, 1081, 1920, 1082, true},
        {"VP6", kMoVideo, 1000, 20, 1008, 32, true},
        {"H.264", kMoVideo, 20000, 10, 10000, 25, true},
        {"x264", kMoVideo, 640, 480, 640, 480, false},
        {"VP6", kMoVideo, 640, 480, 640, 480, false},
        {"H.264", kMoVideo, 641, 479, 641, 479, false},
        // Codec names compare with case: only the exact names round.
        {"X264", kMoVideo, 1919, 1081, 1919, 1081, false},
        {"vp6", kMoVideo, 1000, 20, 1000, 25, true},
        // An x264 size of 9999 rounds past the limit; 10001 is limited first.
        {"x264", kMoVideo, 9999, 10001, 10000, 10000, true},
        // Other tracks are conformed too, but only video is reported.
        {"x264", kMoAudio, 0, 0, 26, 26, false},
    };
    for (const auto& c : cases) {
        zRecord movie("movie");
        auto* track = new zRecord("track");
        track->SetInt32(kMoType, static_cast<int>(c.type));
        track->SetCString(kMoCodecName, c.codec);
        track->SetInt32(kMoWidth, c.width);
        track->SetInt32(kMoHeight, c.height);
        movie.AddChild(track);
        const auto changed = gxEncoderPresetsGlass::ConformTrackSizes(movie);
        EXPECT_EQ(movie.Child(0)->AsInt32(kMoWidth, -1), c.storedWidth) << c.codec << " " << c.width;
        EXPECT_EQ(movie.Child(0)->AsInt32(kMoHeight, -1), c.storedHeight) << c.codec << " " << c.height;
        ASSERT_EQ(changed.size(), c.reported ? 1u : 0u) << c.codec << " " << c.width;
        if (c.reported) {
            EXPECT_EQ(changed[0].enteredWidth, c.width);
            EXPECT_EQ(changed[0].height, c.storedHeight);
        }
    }
}

TEST_F(gxEncoderPresetsGlassTest, TheWindowShowsThePresetInItsFormatsPanel) {
    OpenPresets("720p 30 fps", 6, 16.0f / 9.0f);
    EXPECT_EQ(glass->CodecFlags(), 6u | gxEncoderPresetsGlass::kWidescreenFlag);
    EXPECT_STREQ(glass->CurrentPreset(), "720p 30 fps");
    EXPECT_EQ(glass->CurrentFormatID(), 10u);
    // The format menu lists the formats that create movies, in the plug-ins' order.
    ASSERT_EQ(glass->FormatMenu().ChildCount(), 2);
    EXPECT_STREQ(glass->FormatMenu().Child(0)->AsCString(z4CC("cmd."), ""), "Flash");
    EXPECT_EQ(View("output_format")->AsInt32(kSelected, -1), 0);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->flags, 6u | gxEncoderPresetsGlass::kWidescreenFlag);
    EXPECT_EQ(VideoTrack(Panel()->shown)->AsInt32(kMoWidth, 0), 1280);
    // The panel's view sits in "for_export".
    EXPECT_NE(View("for_export")->ChildByName("Flash_panel", true), nullptr);
    // An application preset cannot be saved or removed here.
    EXPECT_TRUE(View("save")->IsGhosted(false));
    EXPECT_TRUE(View("delete")->IsGhosted(false));
    zRecord info;
    glass->GetWindowInformation(info);
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxEncoderPresetsGlass::kWindowClass);
    EXPECT_STREQ(info.AsCString(gxEncoderPresetsGlass::kLastUsedKey, ""), "720p 30 fps");
    // The preset popup's tooltip is the preset's summary from its format's plug-in.
    zString tip;
    zRect rect{0, 0, 0, 0};
    zPoint where;
    ASSERT_TRUE(glass->TooltipForView(*View("encoder_preset"), tip, rect, where));
    EXPECT_STREQ(tip.Str(), "summary of Flash");
    EXPECT_FALSE(glass->TooltipForView(*View("save"), tip, rect, where));
    // Help follows the tab shown.
    glass->HandleCommand("cmd_page_help");
    View("quicktime_details")->SetInt32(z4CC("cTab"), 1);
    glass->HandleCommand("cmd_page_help");
    EXPECT_EQ(app->help, (std::vector<std::string>{"encoder_preset#overview", "encoder_preset#audio"}));
    // A preset of another format swaps the panel.
    const int quicktime = MenuIndex(glass->PresetMenu(), "720p 30 fps (QuickTime streaming)");
    ASSERT_GE(quicktime, 0);
    Pick("encoder_preset", quicktime);
    EXPECT_STREQ(glass->CurrentPreset(), "720p 30 fps (QuickTime streaming)");
    EXPECT_EQ(glass->CurrentFormatID(), 11u);
    EXPECT_EQ(View("output_format")->AsInt32(kSelected, -1), 1);
    EXPECT_EQ(View("for_export")->ChildByName("Flash_panel", true), nullptr);
    EXPECT_NE(View("for_export")->ChildByName("QuickTime_panel", true), nullptr);
    EXPECT_EQ(glass->CachedPanels(), 2u);
}

TEST_F(gxEncoderPresetsGlassTest, SaveAsEditAndRemoveGoThroughTheStoreAndThePreferenceFile) {
    OpenPresets("720p 30 fps");
    SaveAs("My preset");
    EXPECT_STREQ(glass->CurrentPreset(), "My preset");
    ASSERT_TRUE(gxEncoderPresets::Default()->IsUserPreset("My preset"));
    EXPECT_FALSE(View("save")->IsGhosted(false));
    EXPECT_EQ(MenuIndex(glass->PresetMenu(), "My preset"), View("encoder_preset")->AsInt32(kSelected, -1));
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(VideoTrack(Panel()->shown)->AsInt32(kMoWidth, 0), 1280);

    // The user enters an x264 size of 1919 x 1081 and saves.
    zRecord* video = VideoTrack(Panel()->shown);
    video->SetCString(kMoCodecName, "x264");
    video->SetInt32(kMoWidth, 1919);
    video->SetInt32(kMoHeight, 1081);
    glass->HandleCommand("cmd_save");
    const std::vector<std::string> alerts = glass->alerts;
    // Saving closes the window, which is deleted then.
    const auto saved = window->WindowID();
    wm->Drain();
    EXPECT_EQ(wm->WindowByID(saved), nullptr);
    window = nullptr;
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("(1919W x 1081H)"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("(1920W x 1082H)"), std::string::npos) << alerts[0];
    zRecord stored;
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("My preset", stored), 0);
    EXPECT_EQ(VideoTrack(stored)->AsInt32(kMoWidth, 0), 1920);
    EXPECT_EQ(VideoTrack(stored)->AsInt32(kMoHeight, 0), 1082);

    // A fresh store reads the user preset back from the preference file.
    gxEncoderPresets::Shutdown();
    StartStore();
    zRecord reread;
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("My preset", reread), 0);
    EXPECT_EQ(VideoTrack(reread)->AsInt32(kMoWidth, 0), 1920);
    EXPECT_EQ(VideoTrack(reread)->AsInt32(kMoHeight, 0), 1082);

    OpenPresets("My preset");
    EXPECT_STREQ(glass->CurrentPreset(), "My preset");
    EXPECT_EQ(VideoTrack(Panel()->shown)->AsInt32(kMoWidth, 0), 1920);
    // Removing asks first; the cancel button keeps it, the first button removes it.
    glass->HandleCommand("cmd_delete");
    glass->WindowModalAlert_Response(gxEncoderPresetsGlass::kRemoveAlert, 2, false);
    EXPECT_TRUE(gxEncoderPresets::Default()->IsUserPreset("My preset"));
    glass->HandleCommand("cmd_delete");
    glass->WindowModalAlert_Response(gxEncoderPresetsGlass::kRemoveAlert, 1, false);
    wm->Drain();
    EXPECT_EQ(gxEncoderPresets::Default()->GetPresetForName("My preset"), nullptr);
    EXPECT_EQ(MenuIndex(glass->PresetMenu(), "My preset"), -1);
    gxEncoderPresets::Shutdown();
    StartStore();
    EXPECT_EQ(gxEncoderPresets::Default()->GetPresetForName("My preset"), nullptr);
}

TEST_F(gxEncoderPresetsGlassTest, SizesThatNeedNoChangeAreStoredWithoutAnAlert) {
    OpenPresets("720p 30 fps");
    SaveAs("Plain");
    zRecord* video = VideoTrack(Panel()->shown);
    video->SetInt32(kMoWidth, 640);
    video->SetInt32(kMoHeight, 480);
    glass->HandleCommand("cmd_save");
    EXPECT_TRUE(glass->alerts.empty());
    wm->Drain();
    zRecord stored;
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("Plain", stored), 0);
    EXPECT_EQ(VideoTrack(stored)->AsInt32(kMoWidth, 0), 640);
    // An application preset is refused by the store: it stays as it was.
    OpenPresets("Plain");
    Pick("encoder_preset", MenuIndex(glass->PresetMenu(), "1080p 30 fps"));
    VideoTrack(Panel()->shown)->SetInt32(kMoWidth, 640);
    glass->HandleCommand("cmd_save");
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("1080p 30 fps", stored), 0);
    EXPECT_EQ(VideoTrack(stored)->AsInt32(kMoWidth, 0), 1920);
}

TEST_F(gxEncoderPresetsGlassTest, SwitchingFormatsBackKeepsThePanelsEditsUntilAnotherPresetIsChosen) {
    OpenPresets("720p 30 fps");
    SaveAs("Switcher");
    VideoTrack(Panel()->shown)->SetInt32(kMoWidth, 800);
    const int built = PanelMovie::Built();
    Pick("output_format", 1);
    EXPECT_EQ(glass->CurrentFormatID(), 11u);
    EXPECT_EQ(PanelMovie::Built(), built + 1);
    Pick("output_format", 0);
    EXPECT_EQ(glass->CurrentFormatID(), 10u);
    // The Flash panel came from the cache and shows its edit again.
    EXPECT_EQ(PanelMovie::Built(), built + 1);
    EXPECT_EQ(VideoTrack(Panel()->shown)->AsInt32(kMoWidth, 0), 800);
    // Choosing a preset drops the kept edits.
    Pick("encoder_preset", MenuIndex(glass->PresetMenu(), "480p 30 fps"));
    Pick("encoder_preset", MenuIndex(glass->PresetMenu(), "Switcher"));
    EXPECT_EQ(VideoTrack(Panel()->shown)->AsInt32(kMoWidth, 0), 1280);
}

TEST_F(gxEncoderPresetsGlassTest, WithoutAPresetNameTheLastUsedIsShownAndTheFactoryAlertChangesNothing) {
    OpenPresets("");
    const std::string first = glass->CurrentPreset();
    zRecord info;
    info.SetCString(gxEncoderPresetsGlass::kLastUsedKey, "480p 30 fps");
    glass->SetWindowInformation(info);
    EXPECT_STREQ(glass->CurrentPreset(), "480p 30 fps");
    EXPECT_NE(first, "480p 30 fps");
    // An unknown name changes nothing.
    info.SetCString(gxEncoderPresetsGlass::kLastUsedKey, "gone");
    glass->SetWindowInformation(info);
    EXPECT_STREQ(glass->CurrentPreset(), "480p 30 fps");

    gxEncoderPresets::PresetList before;
    gxEncoderPresets::Default()->GetEncoderList(before, false, true);
    EXPECT_TRUE(glass->HandleCommand("cmd_restore_factory_presets"));
    glass->WindowModalAlert_Response(gxEncoderPresetsGlass::kFactoryAlert, 1, false);
    gxEncoderPresets::PresetList after;
    gxEncoderPresets::Default()->GetEncoderList(after, false, true);
    EXPECT_EQ(before, after);
}

// ---- the filter

// The times the file was replaced: the preference file is written beside it and
// moved into place. Watching the writes of the temporary file as well keeps
// the kernel from merging the replacements into one event.
int count_writes(int fd, const std::string& name) {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if ((event->mask & IN_MOVED_TO) && event->len && name == event->name) ++writes;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return writes;
}

TEST_F(gxEncoderPresetsGlassTest, TheFilterSavesEveryFlagWithOneFileWriteAndOneMessage) {
    auto* filter = new gxFilterVisiblePresetsGlass(app->Purse());
    Open(gxFilterVisiblePresetsGlass::kGuiFile, gxFilterVisiblePresetsGlass::kGuiName, filter);
    FilterDataSource& rows = filter->Source();
    ASSERT_GE(rows.Count(), 3);
    for (int row = 0; row < rows.Count(); ++row)
        EXPECT_TRUE(rows.IsVisible(row));
    // The grid's cells: the name and the checkbox of the row under the cursor.
    ASSERT_EQ(rows.Cursor_Set(1, 0), 0);
    EXPECT_STREQ(rows.Cursor_GetString(FilterDataSource::kNameID, ""), rows.PresetAt(1)->Name());
    rows.Cursor_SetCheckbox(FilterDataSource::kVisibleID, false);
    EXPECT_FALSE(rows.IsVisible(1));
    EXPECT_TRUE(rows.IsVisible(0));
    EXPECT_TRUE(rows.IsVisible(2));
    const std::string hidden = rows.PresetAt(1)->Name();
    Messages();

    fs::path file;
    {
        zString path;
        ASSERT_EQ(ePrefs::FileLocation(0, prefs_file(), path), 0);
        file = path.Str();
    }
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    EXPECT_TRUE(filter->HandleCommand("cmd_save"));
    EXPECT_EQ(count_writes(fd, file.filename().string()), 1);
    close(fd);
    EXPECT_EQ(Messages(), (std::vector<int>{gxEncoderPresets::kPresetsRemoved}));
    EXPECT_FALSE(gxEncoderPresets::Default()->IsVisible(
        gxEncoderPresets::Default()->GetPresetForName(hidden.c_str())));
    EXPECT_NE(read_text(file).find(hidden), std::string::npos);
}

TEST_F(gxEncoderPresetsGlassTest, TheFilterDropsChangesOnCancelAndSetsAllFlags) {
    auto* filter = new gxFilterVisiblePresetsGlass(app->Purse());
    Open(gxFilterVisiblePresetsGlass::kGuiFile, gxFilterVisiblePresetsGlass::kGuiName, filter);
    FilterDataSource& rows = filter->Source();
    ASSERT_GE(rows.Count(), 2);
    EXPECT_TRUE(filter->HandleCommand("cmd_deselect_all"));
    for (int row = 0; row < rows.Count(); ++row)
        EXPECT_FALSE(rows.IsVisible(row));
    EXPECT_TRUE(filter->HandleCommand("cmd_select_all"));
    for (int row = 0; row < rows.Count(); ++row)
        EXPECT_TRUE(rows.IsVisible(row));
    rows.SetVisible(0, false);
    EXPECT_TRUE(filter->HandleCommand("cmd_cancel"));
    EXPECT_TRUE(rows.IsVisible(0));
    EXPECT_TRUE(gxEncoderPresets::Default()->IsVisible(rows.PresetAt(0)));
    // A store with nothing listed stores nothing.
    gxEncoderPresets::Shutdown();
    gxEncoderPresets::Startup(app.get());
    FilterDataSource none(gxEncoderPresets::Default());
    gxEncoderPresets::Default()->Observe(messages.ObserverID());
    Messages();
    EXPECT_EQ(none.Count(), 0);
    none.Store();
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(filter->HandleCommand("cmd_other"));
}

TEST_F(gxEncoderPresetsGlassTest, AFilterDescriptionThatCannotBeFoundOpensNoWindow) {
    const fs::path empty = fDir / "no_resources";
    fs::create_directories(empty);
    eResources::Default()->SetBasePaths(empty.c_str(), empty.c_str());
    const int before = wm->WindowCount();
    EXPECT_EQ(gxFilterVisiblePresetsGlass::Show(app.get(), nullptr), -1);
    EXPECT_EQ(wm->WindowCount(), before);
    EXPECT_EQ(gxFilterVisiblePresetsGlass::Show(nullptr, nullptr), -1);
}

} // namespace

namespace {

TEST_F(gxEncoderPresetsGlassTest, AWindowThatCannotBeMadeLeavesNothingBehind) {
    // This application has no window system of its own: no window can be made.
    EXPECT_EQ(app->OpenEncoderPresetWindow("", true, nullptr), -1);
    EXPECT_EQ(app->EncoderPresetWindowID(), 0);
    EXPECT_EQ(wm->WindowCount(), 0);
    EXPECT_EQ(app->OpenEncoderPresetWindow("", false, nullptr), -1) << "a later call tries again";
}

} // namespace

// The application's own settings panel, which the encoder presets window
// takes for formats whose movie writer brings none: the preset's track
// values in its fields, edits back into the format record, and a field
// that holds no whole number above 0 leaves the track's value alone.
TEST_F(gxEncoderPresetsGlassTest, TheApplicationsPanelEditsTheTracksOfAPreset) {
    zRecord format;
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("720p 30 fps", format), 0);
    gxEncoderSettingsPanel* panel = new gxEncoderSettingsPanel;
    void* xi = nullptr;
    ASSERT_EQ(panel->QueryInterface("moXIExportGUI", &xi), 0);
    auto* ui = static_cast<moXIExportGUI*>(xi);
    EXPECT_EQ(ui->GetOrimViewSettings(format), gxEncoderSettingsPanel::kNoView) << "no panel yet";
    eView* view = nullptr;
    eDataGlass* made = nullptr;
    ASSERT_EQ(ui->GetOrimViewInterface(format, 6, store, *app->Purse(), nullptr, &view, &made), 0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(made, nullptr);
    Embed(view, made);

    const auto text = [&](const char* field) {
        return std::string(View(field)->AsCString(z4CC("text"), ""));
    };
    EXPECT_EQ(text("enc_video_width"), "1280");
    EXPECT_EQ(text("enc_video_height"), "720");
    EXPECT_EQ(text("enc_video_fps"), "30");
    EXPECT_EQ(text("enc_video_bit_rate"), "2500");
    EXPECT_EQ(text("enc_video_key_frames"), "60");
    EXPECT_EQ(text("enc_audio_bit_rate"), "128");
    EXPECT_EQ(text("enc_audio_sample_rate"), "48000");
    EXPECT_EQ(text("enc_audio_channels"), "2");

    const struct {
        const char* field;
        const char* typed;
    } edits[] = {{"enc_video_bit_rate", "1800"}, {"enc_video_fps", "25"},
                 {"enc_video_width", "wide"},    {"enc_video_height", "-5"},
                 {"enc_audio_bit_rate", ""},     {"enc_audio_sample_rate", "44100"}};
    sash->LockWrite();
    for (const auto& e : edits)
        View(e.field)->SetCString(z4CC("text"), e.typed);
    sash->UnlockWrite();
    zRecord edited;
    ASSERT_EQ(ui->GetOrimViewSettings(edited), 0);
    zRecord* video = VideoTrack(edited);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->AsInt32("target_bit_rate", 0), 1800);
    EXPECT_FLOAT_EQ(video->AsFloat("fps", 0), 25.0f);
    EXPECT_EQ(video->AsInt32(kMoWidth, 0), 1280);
    EXPECT_EQ(video->AsInt32(kMoHeight, 0), 720);
    EXPECT_STREQ(video->AsCString(kMoCodecName, ""), "H.264");
    zRecord* audio = gxEncoderSettingsPanelGlass::FirstTrack(edited, kMoAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->AsInt32("target_bit_rate", 0), 128);
    EXPECT_EQ(audio->AsInt32(kMoSampleRate, 0), 44100);
    EXPECT_STREQ(edited.AsCString("format", ""), "Flash");

    // Another preset shown in the same panel; a format without audio ghosts the audio fields.
    zRecord silent;
    ASSERT_EQ(gxEncoderPresets::Default()->GetMediaRecordForName("1080p 30 fps", silent), 0);
    delete silent.RemoveChildPtr(gxEncoderSettingsPanelGlass::FirstTrack(silent, kMoAudio));
    ASSERT_EQ(ui->ChangeOrimViewSettings(silent), 0);
    EXPECT_EQ(text("enc_video_width"), "1920");
    EXPECT_EQ(text("enc_audio_bit_rate"), "");
    EXPECT_TRUE(View("enc_audio_bit_rate")->IsGhosted(false));
    EXPECT_FALSE(View("enc_video_bit_rate")->IsGhosted(false));
    ui->Release();
    panel->Release();
}
