// The QuickTime export bundle as the encoder presets window uses it: the bundle
// loaded from the application's plug-in folder, its panel built from its own
// GUI description into a window, the preset record going in and coming back;
// the panel the QuickTime movie writer hands out, whose settings reach the
// file it writes (read back with ffprobe); and the exported routines and the
// MPEG-4 audio dialog on their own.
#include <gtest/gtest.h>

#include "MwHarness.h"

#include "QTConfigMPEG4DialogGlass.h"
#include "QTPacketizerDialogGlass.h"
#include "QTUtils.h"
#include "eDataGlass.h"
#include "eDialog.h"
#include "eFlow.h"
#include "eOSData.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eResources.h"
#include "jigXIPluginInfo.h"
#include "eSash.h"
#include "eView.h"
#include "jigPlugin.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "moPlim.h"
#include "moXIExportGUI.h"
#include "orimapp_test_support.h"
#include "zBoot.h"
#include "zSocket.h"
#include "zXML.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestApp;
using TestPopup = orimapp_test::ItemsPopup;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kBundle = fs::path(HALVANE_BINARY_DIR) /
                         "Halvane.app/Contents/PlugIns/QuickTime.bundle/Contents/PlugIns" / "quelmark.bundle";
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr unsigned kChecked = z4CC("chk.");

class BootEnv : public testing::Environment {
public:
    void SetUp() override {
        zBoot::Startup();
        moPlim::string_defines();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBootEnv = testing::AddGlobalTestEnvironment(new BootEnv);

// A window with platform data, which window-modal dialogs need to be queued on.
class PlatformWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    eOSData* OSData() override { return &fOS; }

private:
    eOSData fOS;
};

class PlatformWindowManager : public TestWindowManager {
public:
    using TestWindowManager::NewWindow;
    using TestWindowManager::TestWindowManager;
    eWindow* NewWindow(const zRecord&, zRect& rect, const zString& title, int style,
                       eWindow* parent) override {
        auto* window = new PlatformWindow(this, zRecord(), rect, title, style, parent);
        add_window(window);
        return window;
    }
};

class QuelmarkTest : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quelmark_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fDir = folder;
        ASSERT_TRUE(fs::exists(kBundle / "Contents/Resources/quicktime_gui.xml"))
            << "the bundle is not built";
        eResources::Default()->SetBasePaths(fDir.c_str(), kBundle.parent_path().c_str());
        app = std::make_unique<TestApp>();
        wm = std::make_unique<PlatformWindowManager>(app.get(), app->Purse());
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        for (const char* kind : {"eCheckBox", "eTextField", "eButton", "eStaticText", "eSlider"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("ePopup", TestPopup::Factory);
        plugin = std::make_unique<jigPlugin>();
        ASSERT_EQ(plugin->Open(kBundle.c_str()), 0);
        void* xi = nullptr;
        ASSERT_EQ(plugin->QueryInterface("moXIExportGUI", &xi), 0);
        ui = static_cast<moXIExportGUI*>(xi);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        if (ui) ui->Release();
        plugin.reset();
        wm.reset();
        app.reset();
        fs::remove_all(fDir);
    }
    // The panel of a preset, embedded in a window as the presets window embeds it.
    eDataGlass* OpenPanel(const zRecord& preset, unsigned flags) {
        eView* view = nullptr;
        eDataGlass* glass = nullptr;
        EXPECT_EQ(ui->GetOrimViewInterface(preset, flags, store, *app->Purse(), nullptr, &view, &glass), 0);
        if (!view || !glass) return nullptr;
        return static_cast<eDataGlass*>(Embed(view, glass));
    }
    eGlass* Embed(eView* top, eGlass* glass) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='640' height='560'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    TestPopup* Popup(const char* name) { return static_cast<TestPopup*>(View(name)); }
    std::string Text(const char* name) { return View(name)->AsCString(kText, ""); }
    bool Checked(const char* name) { return View(name)->AsBool(kValue, false); }
    std::string Shown(const char* popup) {
        const zRecord* item = Popup(popup)->CurrentItem();
        return item ? item->AsCString(kTitle, "") : "";
    }
    // The user types into a field or ticks a box: the views tell their glasses.
    void Type(const char* name, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(kText, text);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Tick(const char* name, bool on) {
        sash->LockWrite();
        View(name)->SetBool(kValue, on);
        sash->UnlockWrite();
        wm->Drain();
    }
    static zRecord* Track(zRecord& movie, unsigned type) {
        zRecord* found = nullptr;
        for (zRecord* child : movie.ChildList())
            if (unsigned(child->AsInt32(kMoType, 0)) == type) found = child;
        return found;
    }

    fs::path fDir;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<PlatformWindowManager> wm;
    ePhoenix store;
    std::unique_ptr<jigPlugin> plugin;
    moXIExportGUI* ui = nullptr;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
};

TEST_F(QuelmarkTest, TheBundleAnswersAsAnExportPanelAndNeedsAPanelForItsSettings) {
    const char* name = nullptr;
    const char* author = nullptr;
    ASSERT_EQ(plugin->Info(&name, &author, nullptr), 0);
    EXPECT_STREQ(name, "Name");
    void* info = nullptr;
    ASSERT_EQ(plugin->QueryInterface("jigXIPluginInfo", &info), 0);
    unsigned major = 0, minor = 0, bugfix = 0;
    ASSERT_EQ(static_cast<jigXIPluginInfo*>(info)->Version(nullptr, &major, &minor, &bugfix), 0);
    static_cast<jigXIPluginInfo*>(info)->Release();
    EXPECT_EQ(major * 1000000 + minor * 1000 + bugfix, 666667668u);
    void* other = nullptr;
    EXPECT_NE(plugin->QueryInterface("moXIMovieFile", &other), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(ui->HasOrimViewInterface());
    zRecord out;
    EXPECT_EQ(ui->GetOrimViewSettings(out), -3032) << "no panel yet";
    EXPECT_EQ(ui->ChangeOrimViewSettings(out), -3032);

    // Without a plug-in folder the panel's description cannot be found.
    ePurse bare = *app->Purse();
    eResources none;
    bare.resources = &none;
    eView* view = nullptr;
    eDataGlass* glass = nullptr;
    EXPECT_EQ(ui->GetOrimViewInterface(out, 0, store, bare, nullptr, &view, &glass), -3033);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(glass, nullptr);
}

TEST_F(QuelmarkTest, AnEmptyPresetShowsTheDefaultsAndIsWrittenBackAsAQuickTimeMovie) {
    zRecord empty;
    eDataGlass* glass = OpenPanel(empty, 0);
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(Checked("video_enabled"));
    EXPECT_EQ(Shown("video_compressor_popup"), "H.264");
    EXPECT_EQ(Shown("video_fps_combo"), "15");
    EXPECT_EQ(Popup("video_fps_combo")->items.ChildCount(), 15);
    EXPECT_EQ(Text("video_width"), "320");
    EXPECT_EQ(Text("video_height"), "240");
    EXPECT_FLOAT_EQ(View("video_quality")->AsFloat(kValue, 0), 0.5f);
    EXPECT_EQ(View("profile_popup")->AsInt32(kSelected, -1), 1);
    EXPECT_TRUE(Checked("audio_enabled"));
    EXPECT_EQ(Shown("audio_compressor_popup"), "MPEG 4 Low Complexity AAC");
    EXPECT_EQ(Shown("audio_rate_popup"), "44.100");
    EXPECT_TRUE(Checked("audio_channels_2"));
    EXPECT_FALSE(Checked("audio_channels_1"));
    EXPECT_TRUE(Checked("audio_bps_16"));
    EXPECT_EQ(Shown("config_mp4_bit_rate"), "128 kbits/s");
    // AAC is 16-bit stereo only; the quality slider does not apply to H.264.
    EXPECT_TRUE(View("audio_channels_1")->IsGhosted(false));
    EXPECT_TRUE(View("audio_bps_8")->IsGhosted(false));
    EXPECT_FALSE(View("audio_channels_2")->IsGhosted(false));
    EXPECT_TRUE(View("qt_quality_flow")->IsGhosted(false));
    EXPECT_FALSE(View("video_options")->IsVisible(false));
    EXPECT_TRUE(View("key_frame_every")->IsGhosted(false)) << "until its box is ticked";
    // Without the packetizer flag its controls are gone.
    EXPECT_EQ(View("qt_video_packetizer"), nullptr);
    EXPECT_EQ(View("qt_audio_packetizer_flow"), nullptr);
    EXPECT_TRUE(glass->HandleCommand("cmd_video_packetizer"));

    zRecord out;
    ASSERT_EQ(ui->GetOrimViewSettings(out), 0);
    EXPECT_STREQ(out.AsCString(zXML::kTagID, ""), "movie");
    EXPECT_STREQ(out.AsCString("format", ""), "QuickTime");
    ASSERT_EQ(out.ChildCount(), 2);
    zRecord* video = out.Child(0);
    zRecord* audio = out.Child(1);
    EXPECT_EQ(unsigned(video->AsInt32(kMoType, 0)), kMoVideo) << "video first";
    EXPECT_STREQ(video->AsCString(zXML::kTagID, ""), "track");
    EXPECT_STREQ(video->AsCString(kMoCodecName, ""), "H.264");
    EXPECT_TRUE(video->AsBool(kMoCompressed, false));
    EXPECT_TRUE(video->AsBool(kMoEnabled, false));
    EXPECT_EQ(video->AsInt32(kMoWidth, 0), 320);
    EXPECT_EQ(video->AsInt32(kMoHeight, 0), 240);
    EXPECT_FLOAT_EQ(video->AsFloat(kMoFPS, 0), 15.0f);
    EXPECT_EQ(video->AsInt32(kMoTimescale, 0), 1500);
    EXPECT_EQ(video->AsInt32("qt_quality", 0), 512);
    EXPECT_EQ(unsigned(video->AsInt32(kMoProfile, 0)), z4CC("main"));
    EXPECT_EQ(unsigned(video->AsInt32(kMoColourSpace, 0)), z4CC("rgb "));
    EXPECT_EQ(unsigned(audio->AsInt32(kMoType, 0)), kMoAudio);
    EXPECT_STREQ(audio->AsCString(kMoCodecName, ""), "MPEG 4 Low Complexity AAC");
    EXPECT_EQ(audio->AsInt32(kMoSampleRate, 0), 44100);
    EXPECT_EQ(audio->AsInt32(kMoTimescale, 0), 44100);
    EXPECT_EQ(audio->AsInt32(kMoChannels, 0), 2);
    EXPECT_EQ(audio->AsInt32(kMoBitsPerSample, 0), 16);
    EXPECT_EQ(audio->AsInt32(kMoTargetBitRate, 0), 128);
    int bits = 0;
    ASSERT_EQ(QTUtils::GetEstimatedBitRate(out, &bits), 0);
    EXPECT_EQ(bits, 128000);
}

TEST_F(QuelmarkTest, APresetIsShownAsStoredAndTheEditsComeBackInItsTracks) {
    zRecord preset;
    auto* video = new zRecord;
    video->SetInt32(kMoType, int(kMoVideo));
    video->SetBool(kMoEnabled, true);
    video->SetCString(kMoCodecName, "H.264");
    video->SetInt32(kMoWidth, 1280);
    video->SetInt32(kMoHeight, 720);
    video->SetFloat(kMoFPS, 29.97f);
    video->SetInt32(kMoProfile, int(z4CC("high")));
    video->SetBool("qt_ldr_enabled", true);
    video->SetInt32("qt_limitdr", 2500);
    video->SetInt32("qt_kfe", 0);
    video->SetInt32("qt_packetizer_4cc", int(z4CC("rtpv")));
    video->SetCString("qt_specific", "opaque");
    preset.AddChild(video);
    auto* audio = new zRecord;
    audio->SetInt32(kMoType, int(kMoAudio));
    audio->SetBool(kMoEnabled, false);
    audio->SetInt32(kMoTargetBitRate, 96);
    preset.AddChild(audio);
    eDataGlass* glass = OpenPanel(preset, moXIExportGUI::kWidescreen | 4);
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(Shown("video_fps_combo"), "29.97");
    EXPECT_EQ(Text("video_width"), "1280");
    EXPECT_EQ(View("profile_popup")->AsInt32(kSelected, -1), 2);
    EXPECT_TRUE(Checked("limit_dr_cb"));
    EXPECT_EQ(Text("limit_data_rate"), "2500");
    EXPECT_FALSE(View("limit_data_rate")->IsGhosted(false));
    EXPECT_EQ(Text("key_frame_every"), "") << "0 shows as an empty field";
    EXPECT_FALSE(Checked("audio_enabled"));
    EXPECT_TRUE(View("audio_ghost_group")->IsGhosted(false));
    EXPECT_FALSE(View("video_ghost_group")->IsGhosted(false));
    EXPECT_EQ(Shown("config_mp4_bit_rate"), "96 kbits/s");
    EXPECT_NE(View("qt_video_packetizer"), nullptr) << "the packetizer flag keeps its controls";

    // The aspect lock at 16:9 follows typed sizes; an odd width is made even.
    Tick("lock_aspect", true);
    const struct {
        const char* field;
        const char* typed;
        const char* other;
        const char* expected;
    } sizes[] = {{"video_height", "720", "video_width", "1280"},
                 {"video_height", "9", "video_width", "16"},
                 {"video_height", "11", "video_width", "20"},
                 {"video_width", "640", "video_height", "360"}};
    for (const auto& s : sizes) {
        Type(s.field, s.typed);
        EXPECT_EQ(Text(s.other), s.expected) << s.field << " " << s.typed;
    }
    Tick("lock_aspect", false);
    Type("video_width", "800");
    EXPECT_EQ(Text("video_height"), "360") << "unlocked sizes stay apart";

    Tick("kf_every_cb", true);
    ASSERT_TRUE(glass->HandleCommand("cmd_qt_kf_every"));
    EXPECT_FALSE(View("key_frame_every")->IsGhosted(false));
    Type("key_frame_every", "48");
    Tick("audio_enabled", true);
    ASSERT_TRUE(glass->HandleCommand("cmd_qt_audio_enabled"));
    EXPECT_FALSE(View("audio_ghost_group")->IsGhosted(false));
    EXPECT_FALSE(glass->HandleCommand("cmd_qt_width"));
    EXPECT_FALSE(glass->HandleCommand("cmd_elsewhere"));

    // A packetizer answer lands in the preset's track and is written back with it.
    zRecord answer;
    answer.SetInt32("qt_max_packet_size", 1200);
    glass->WindowModalCustom_Response(int(z4CC("pakA")), answer);
    zRecord out;
    ASSERT_EQ(ui->GetOrimViewSettings(out), 0);
    zRecord* v = Track(out, kMoVideo);
    zRecord* a = Track(out, kMoAudio);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->AsInt32(kMoWidth, 0), 800);
    EXPECT_EQ(v->AsInt32(kMoHeight, 0), 360);
    EXPECT_TRUE(v->AsBool("qt_kfe_enabled", false));
    EXPECT_EQ(v->AsInt32("qt_kfe", 0), 48);
    EXPECT_TRUE(v->AsBool("qt_ldr_enabled", false));
    EXPECT_EQ(v->AsInt32("qt_limitdr", 0), 2500);
    EXPECT_EQ(unsigned(v->AsInt32(kMoProfile, 0)), z4CC("high"));
    EXPECT_NEAR(v->AsFloat(kMoFPS, 0), 29.97f, 0.001f);
    EXPECT_EQ(v->AsInt32(kMoTimescale, 0), 2997);
    EXPECT_EQ(unsigned(v->AsInt32("qt_packetizer_4cc", 0)), z4CC("rtpv"));
    EXPECT_FALSE(v->ExistsName("qt_specific"));
    EXPECT_TRUE(a->AsBool(kMoEnabled, false));
    EXPECT_EQ(a->AsInt32("qt_max_packet_size", 0), 1200);
    EXPECT_EQ(a->AsInt32(kMoTargetBitRate, 0), 96);
    int bits = 0;
    ASSERT_EQ(QTUtils::GetEstimatedBitRate(out, &bits), 0);
    EXPECT_EQ(bits, 2500000 + 96000);

    // Choosing the compressor again forgets the packetizer chosen for the old one.
    for (const int pick : {-1, 0}) {
        sash->LockWrite();
        View("video_compressor_popup")->SetInt32(kSelected, pick);
        sash->UnlockWrite();
        wm->Drain();
    }
    zRecord again;
    ASSERT_EQ(ui->GetOrimViewSettings(again), 0);
    EXPECT_FALSE(Track(again, kMoVideo)->ExistsName("qt_packetizer_4cc"));

    // Another preset in the same panel: only an audio track.
    zRecord sound;
    auto* only = new zRecord;
    only->SetInt32(kMoType, int(kMoAudio));
    only->SetBool(kMoEnabled, true);
    sound.AddChild(only);
    ASSERT_EQ(ui->ChangeOrimViewSettings(sound), 0);
    EXPECT_FALSE(Checked("video_enabled"));
    EXPECT_TRUE(View("video_ghost_group")->IsGhosted(false));
    EXPECT_TRUE(Checked("audio_enabled"));
}

// The packetizer buttons open the packetizer dialog over the panel, built from
// the bundle's own description; its answer lands in the preset's track.
TEST_F(QuelmarkTest, ThePacketizerDialogOpensOverThePanelAndItsAnswerReachesTheTrack) {
    std::vector<std::string> asked;
    eDialog::SetWindowOpener(
        [&](const char* name, const char* gui, int owner, const zRecord* data) -> eWindow* {
            asked.push_back(std::string(name) + "/" + gui);
            const zRecord* element = nullptr;
            for (const zRecord* part : data ? data->ChildList() : zList<zRecord*>())
                if (std::strcmp(part->AsCString(zXML::kTagID, ""), "gui") == 0)
                    for (const zRecord* view : part->ChildList())
                        if (std::strcmp(view->AsCString("name", ""), gui) == 0) element = view;
            eView* top = nullptr;
            if (!element || store.NewGUIFromXMLRecord(app->Purse(), *element, &top) != 0 || !top)
                return nullptr;
            zRecord description;
            zXML::ParseBuffer(1, &description,
                              "<window name='d'><rect left='0' top='0' width='380' height='130'/></window>");
            eWindow* made = wm->NewWindow(description, zRecord(), owner);
            auto* dialogSash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
            dialogSash->CreateHierarchy(top);
            wm->MainEventLoop_ObserverHandler()->AddObserver(dialogSash);
            made->InstallSash(dialogSash);
            return made;
        });
    zRecord preset;
    auto* video = new zRecord;
    video->SetInt32(kMoType, int(kMoVideo));
    video->SetBool(kMoEnabled, true);
    preset.AddChild(video);
    eDataGlass* glass = OpenPanel(preset, 4);
    ASSERT_NE(glass, nullptr);
    ASSERT_TRUE(glass->HandleCommand("cmd_video_packetizer"));
    wm->Drain();
    ASSERT_EQ(asked, std::vector<std::string>{"dialog_alert/test_gui"});
    eWindow* dialog = wm->WindowByIdx(1);
    ASSERT_NE(dialog, nullptr) << "the dialog's window";
    eSash* dialogSash = dialog->Sash();
    eView* size = dialogSash->ViewFindByName("qt_packet_size");
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->AsCString(kText, ""), "1438") << "the video default";
    const zRecord& packetizers = static_cast<TestPopup*>(dialogSash->ViewFindByName("qt_packetizers"))->items;
    ASSERT_EQ(packetizers.ChildCount(), 1);
    EXPECT_STREQ(packetizers.Child(0)->AsCString(kTitle, ""), "H.264 Video");
    dialogSash->LockWrite();
    size->SetCString(kText, "1300");
    dialogSash->UnlockWrite();
    dialog->HandleCommand("cmd_okay");
    for (int i = 0; i < 100 && wm->WindowCount() > 1; ++i)
        wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 1) << "the dialog closed";
    zRecord out;
    ASSERT_EQ(ui->GetOrimViewSettings(out), 0);
    EXPECT_EQ(Track(out, kMoVideo)->AsInt32("qt_max_packet_size", 0), 1300);
    eDialog::SetWindowOpener(nullptr);
}

TEST_F(QuelmarkTest, TheBitRateMenuDimsWhatTheSampleRateCannotCarry) {
    zRecord empty;
    ASSERT_NE(OpenPanel(empty, 0), nullptr);
    const zRecord& items = Popup("config_mp4_bit_rate")->items;
    ASSERT_EQ(items.ChildCount(), 21) << "the stereo table";
    int checked = 0;
    for (const zRecord* item : items.ChildList()) {
        const int rate = item->AsInt32(kMoTargetBitRate, 0);
        EXPECT_EQ(item->AsBool(kDimmed, false), rate < 64 || rate > 320) << rate;
        checked += item->AsBool(kChecked, false) ? 1 : 0;
        EXPECT_EQ(std::string(item->AsCString(kTitle, "")), std::to_string(rate) + " kbits/s");
    }
    EXPECT_EQ(checked, 1);
}

TEST_F(QuelmarkTest, ThePacketizerDialogAnswersWithTheTypedSizeUnlessCancelled) {
    for (const bool cancel : {false, true}) {
        zRecord track;
        track.SetInt32("qt_max_packet_size", 1438);
        auto* dialog = new QTPacketizerDialogGlass(*app->Purse(), 0, track, z4CC("vide"));
        const std::string xml =
            "<eFlow name='d'><ePopup name='qt_packetizers'/><eTextField name='qt_packet_size'/></eFlow>";
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app->Purse(), xml.c_str(), &top), 0);
        Embed(top, dialog);
        EXPECT_EQ(Shown("qt_packetizers"), "H.264 Video");
        EXPECT_TRUE(View("qt_packetizers")->IsGhosted(false));
        EXPECT_EQ(Text("qt_packet_size"), "1438");
        Type("qt_packet_size", "1300");
        EXPECT_TRUE(dialog->HandleCommand(cancel ? "cmd_cancel" : "cmd_okay"));
        EXPECT_FALSE(dialog->HandleCommand("cmd_other"));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->ExistsName("qt_max_packet_size"), !cancel);
        if (!cancel) {
            EXPECT_EQ(result->AsInt32("qt_max_packet_size", 0), 1300);
            EXPECT_EQ(result->AsInt32("qt_packetizer_4cc", -1), 0);
        }
        wm->prepare_close(window);
        delete window;
        wm->Drain();
    }
}

TEST_F(QuelmarkTest, TheMPEG4AudioDialogDimsRatesAndAnswersWithTheEditedFormat) {
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetInt32(kMoChannels, 2);
    format.SetInt32(kMoSampleRate, 44100);
    format.SetInt32(kMoBitsPerSample, 128);
    auto* dialog = new QTConfigMPEG4DialogGlass(*app->Purse(), 0, format);
    eView* top = nullptr;
    ASSERT_EQ(
        store.NewGUIFromXML(app->Purse(),
                            "<eFlow name='d'><ePopup name='config_mp4_sample_rate'/>"
                            "<ePopup name='config_mp4_bit_rate'/><ePopup name='config_mp4_quality'/></eFlow>",
                            &top),
        0);
    Embed(top, dialog);
    const auto dimmed = [&](const char* popup) {
        std::string out;
        for (const zRecord* item : Popup(popup)->items.ChildList())
            if (item->AsBool(kDimmed, false)) out += std::string(item->AsCString(kTitle, "")) + ";";
        return out;
    };
    EXPECT_EQ(dimmed("config_mp4_bit_rate"),
              "16 kbits/s;20 kbits/s;24 kbits/s;28 kbits/s;32 kbits/s;40 kbits/s;"
              "48 kbits/s;56 kbits/s;");
    EXPECT_EQ(dimmed("config_mp4_sample_rate"), "8.000 kHz;11.025 kHz;12.000 kHz;16.000 kHz;");
    EXPECT_EQ(Popup("config_mp4_sample_rate")->items.Child(7)->AsCString(kTitle, ""),
              std::string("44.100 kHz"));
    EXPECT_EQ(Shown("config_mp4_bit_rate"), "128 kbits/s");
    EXPECT_EQ(Shown("config_mp4_sample_rate"), "44.100 kHz");

    EXPECT_TRUE(dialog->HandleCommand("cmd_bitrate_32"));
    EXPECT_EQ(dimmed("config_mp4_sample_rate"), "32.000 kHz;44.100 kHz;");
    EXPECT_TRUE(dialog->HandleCommand("cmd_samplerate_x1")) << "handled, nothing changes";
    EXPECT_TRUE(dialog->HandleCommand("cmd_quality_7f"));
    EXPECT_FALSE(dialog->HandleCommand("cmd_elsewhere"));
    EXPECT_EQ(dialog->Format().SampleRate(), 44100);
    std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
    ASSERT_EQ(result->ChildCount(), 1);
    EXPECT_EQ(result->Child(0)->AsInt32(kMoBitsPerSample, 0), 32);
    EXPECT_EQ(result->Child(0)->AsInt32("qtQuality", 0), 0x7f);
    EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 1);
    EXPECT_TRUE(dialog->HandleCommand("cmd_cancel"));
    result.reset(dialog->BuildResultRecord());
    EXPECT_EQ(result->ChildCount(), 0);
    EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 2);
}

TEST_F(QuelmarkTest, TheQuickTimeWritersPanelSettingsReachTheMovieItWrites) {
    ASSERT_TRUE(mwtest::LoadWriters()) << "the movie writers are not built";
    moMovie* movie = nullptr;
    ASSERT_EQ(moFiles::CreateMovieWithName(&movie, "QuickTime"), 0);
    void* xi = nullptr;
    ASSERT_EQ(movie->QueryInterface("moXIExportGUI", &xi), 0) << "the QuickTime writer offers its panel";
    ASSERT_NE(xi, nullptr);
    auto* writerPanel = static_cast<moXIExportGUI*>(xi);
    moMovie* flash = nullptr;
    ASSERT_EQ(moFiles::CreateMovieWithName(&flash, "Flash"), 0);
    void* none = nullptr;
    EXPECT_NE(flash->QueryInterface("moXIExportGUI", &none), 0)
        << "Flash presets use the application's panel";
    flash->Release();

    zRecord preset;
    eView* view = nullptr;
    eDataGlass* glass = nullptr;
    ASSERT_EQ(writerPanel->GetOrimViewInterface(preset, 0, store, *app->Purse(), nullptr, &view, &glass), 0);
    Embed(view, glass);
    // The user's choices: 480 x 270 at 25 fps, Baseline, one key frame a second; AAC at 96 kbit/s.
    Type("video_width", "480");
    Type("video_height", "270");
    sash->LockWrite();
    View("video_fps_combo")->SetInt32(kSelected, 12); // "25"
    View("profile_popup")->SetInt32(kSelected, 0);
    int rate96 = -1;
    const zRecord& rates = Popup("config_mp4_bit_rate")->items;
    for (int i = 0; i < rates.ChildCount(); ++i)
        if (rates.Child(unsigned(i))->AsInt32(kMoTargetBitRate, 0) == 96) rate96 = i;
    ASSERT_GE(rate96, 0);
    View("config_mp4_bit_rate")->SetInt32(kSelected, rate96);
    sash->UnlockWrite();
    wm->Drain();
    Tick("kf_every_cb", true);
    Type("key_frame_every", "25");
    zRecord settings;
    ASSERT_EQ(writerPanel->GetOrimViewSettings(settings), 0);
    writerPanel->Release();

    ASSERT_EQ(movie->CreateStreams(settings), 0);
    moStream* video = nullptr;
    moStream* audio = nullptr;
    ASSERT_EQ(movie->GetWriteStreamForType(int(kMoVideo), &video), 0);
    ASSERT_EQ(movie->GetWriteStreamForType(int(kMoAudio), &audio), 0);
    moMediaRecord pictures(video->EncodedFormat());
    pictures.SetInt32(kMoColourSpace, int(moColourSpace::k2vuy));
    pictures.SetInt32(kMoBytesPerRow, 480 * 2);
    ASSERT_EQ(video->SetFormat(pictures), 0);
    moMediaRecord sound(static_cast<int>(kMoAudio));
    sound.SetInt32(kMoSampleRate, 48000);
    sound.SetInt32(kMoChannels, 2);
    sound.SetInt32(kMoBitsPerSample, 16);
    sound.SetInt64(kMoTimescale, 48000);
    ASSERT_EQ(audio->SetFormat(sound), 0);
    ASSERT_EQ(movie->BeginWriting(nullptr), 0);
    mwtest::Folder folder;
    const std::string path = folder.Path("panel.mov");
    zRecord output, errors;
    mwtest::FileOutput(output, path);
    ASSERT_EQ(movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateAdd), 0);
    constexpr int kFrames = 75; // three seconds at 25 fps
    long long soundFrames = 0;
    for (int n = 0; n < kFrames; ++n) {
        std::vector<uint8_t> picture(size_t(480) * 2 * 270);
        for (size_t i = 0; i < picture.size(); i += 2) {
            picture[i] = 128;
            picture[i + 1] = uint8_t((i / 2 + size_t(n) * 7) & 0xff);
        }
        ASSERT_EQ(video->WriteSample(picture.data(), unsigned(picture.size()), n * 100LL, 1, 100, errors), 0);
        const long long end = (n + 1) * 48000LL / 25;
        std::vector<int16_t> pcm(size_t(end - soundFrames) * 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(soundFrames + long(i / 2)) / 48000));
        ASSERT_EQ(audio->WriteSample(pcm.data(), unsigned(pcm.size() * 2), soundFrames,
                                     unsigned(end - soundFrames), end - soundFrames, errors),
                  0);
        soundFrames = end;
    }
    ASSERT_EQ(movie->FinishWriting(), 0);
    video->Release();
    audio->Release();
    movie->Release();

    auto v = mwtest::Probe(path, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "480");
    EXPECT_EQ(v["height"], "270");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    EXPECT_EQ(v["profile"], "Constrained Baseline");
    auto a = mwtest::Probe(path, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    EXPECT_NE(mwtest::Probe(path, "")["format_name"].find("mov"), std::string::npos);
    // One key frame a second, as typed into the panel.
    const std::string keys =
        mwtest::Shell("ffprobe -v error -select_streams v:0 -skip_frame nokey -show_entries "
                      "frame=pts -of csv=p=0 '" +
                      path + "' | wc -l");
    EXPECT_EQ(std::atoi(keys.c_str()), 3);
    const std::string bits =
        mwtest::Shell("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate "
                      "-of default=nw=1:nk=1 '" +
                      path + "'");
    EXPECT_NEAR(std::atoi(bits.c_str()), 96000, 16000) << "the AAC bit rate chosen in the panel";
}

// ---- the routines

zRecord Track(unsigned type, bool enabled) {
    zRecord t;
    t.SetInt32(kMoType, int(type));
    t.SetBool(kMoEnabled, enabled);
    return t;
}

TEST(QuelmarkRoutines, EstimatedBitRatesCountEnabledTracksOnly) {
    const struct {
        const char* what;
        bool limit;
        int limitKbps;
        bool audioEnabled;
        int audioKbps; // -1: none written
        int expected;
    } cases[] = {
        {"limited video and audio without a rate", true, 500, true, -1, 628000},
        {"audio rate 0 counts as 128", false, 0, true, 0, 128000},
        {"disabled audio adds nothing", true, 300, false, 96, 300000},
        {"unlimited video adds nothing", false, 900, true, 64, 64000},
    };
    for (const auto& c : cases) {
        zRecord settings;
        auto* video = new zRecord(Track(kMoVideo, true));
        video->SetBool("qt_ldr_enabled", c.limit);
        video->SetInt32("qt_limitdr", c.limitKbps);
        settings.AddChild(video);
        auto* audio = new zRecord(Track(kMoAudio, c.audioEnabled));
        if (c.audioKbps >= 0) audio->SetInt32(kMoTargetBitRate, c.audioKbps);
        settings.AddChild(audio);
        int rate = -1;
        ASSERT_EQ(QTUtils::GetEstimatedBitRate(settings, &rate), 0) << c.what;
        EXPECT_EQ(rate, c.expected) << c.what;
    }
    zRecord empty;
    int rate = -1;
    EXPECT_EQ(QTUtils::GetEstimatedBitRate(empty, &rate), 0);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(QTUtils::GetEstimatedBitRate(empty, nullptr), -22);
}

TEST(QuelmarkRoutines, DestinationSummariesFollowTheTransport) {
    const struct {
        int type;
        int transport;
        const char* url;
        const char* location;
        const char* videoAddress;
        const char* audioAddress;
        const char* expected;
        int status;
    } cases[] = {
        {1, 0, "/tmp/movie.mov", "", "", "", "/tmp/movie.mov", 0},
        {2, 1, "media.example", "live", "", "", "rtsp://media.example/live.sdp", 0},
        {2, 2, "media.example", "live.sdp", "", "", "rtsp://media.example/live.sdp", 0},
        {2, 1, "media.sdp.example", "live", "", "", "rtsp://media.sdp.example/live", 0},
        {2, 1, "media.example", "", "", "", "rtsp://media.example/", 0},
        {2, 3, "10.0.0.2", "", "", "", "unicast://10.0.0.2", 0},
        {2, 4, "", "", "", "239.1.1.2", "multicast://239.1.1.2", 0},
        {2, 4, "", "", "239.1.1.1", "239.1.1.2", "multicast://239.1.1.1", 0},
        {2, 4, "", "", "", "", "multicast://", 0},
        {2, 9, "x", "", "", "", "Unknown transport", -3100},
        {7, 1, "x", "", "", "", "unchanged", -3101},
    };
    for (const auto& c : cases) {
        zRecord record;
        moOutputAccessor out(&record);
        out.SetOutputType(c.type);
        out.SetStreamingTransport(c.transport);
        out.SetURL(c.url);
        out.SetLocationOnServer(c.location);
        out.SetMulticastVideoAddress(c.videoAddress);
        out.SetMulticastAudioAddress(c.audioAddress);
        zString text("unchanged");
        EXPECT_EQ(QTUtils::GenerateDestinationSummaryString(out, text), c.status) << c.expected;
        EXPECT_STREQ(text.Str(), c.expected);
    }
    // Announced streams name this computer as their server.
    zRecord record;
    moOutputAccessor out(&record);
    out.SetOutputType(2);
    out.SetStreamingTransport(6);
    out.SetURL("elsewhere.example");
    out.SetLocationOnServer("cam");
    zString text, local;
    ASSERT_EQ(QTUtils::GenerateDestinationSummaryString(out, text), 0);
    zSocket::GetLocalIPAddress(nullptr, local);
    EXPECT_EQ(std::string(text.Str()), "rtsp://" + std::string(local.Str()) + "/cam.sdp");
    EXPECT_STREQ(out.URL(), "elsewhere.example") << "the destination itself is left alone";
}

TEST(QuelmarkRoutines, FormatCodecsAndPaths) {
    EXPECT_EQ(QTUtils::FormatID(), 2);
    EXPECT_STREQ(QTUtils::FormatName(), "QuickTime");
    unsigned code = 0;
    EXPECT_EQ(QTUtils::FindAudioCodec("anything", &code), 0);
    EXPECT_EQ(code, z4CC("mp4a"));
    EXPECT_EQ(QTUtils::FindAudioCodec("anything", nullptr), -3097);
    EXPECT_EQ(QTUtils::FindVideoCodecForFormat(7, &code), -3099);
    EXPECT_EQ(code, z4CC("avc1"));
    zString extension;
    EXPECT_TRUE(QTUtils::GetFileExtension(0, extension));
    EXPECT_STREQ(extension.Str(), "mov");
    EXPECT_FALSE(QTUtils::GetFileExtension(1, extension));
    EXPECT_FALSE(QTUtils::Started());
    EXPECT_EQ(QTUtils::StartMovies(), 0);
    EXPECT_TRUE(QTUtils::Started());
    // Outside its bundle (this test program) there is no Resources folder to name.
    zString path("kept");
    QTUtils::GUIResourcePath(nullptr, "quicktime_gui.xml", path);
    EXPECT_STREQ(path.Str(), "kept");
    EXPECT_EQ(QTUtils::LoadGUI(nullptr, "quicktime_gui.xml"), nullptr);
    // The bundle's place is the plug-ins folder of the loaded QuickTime writer.
    ASSERT_TRUE(mwtest::LoadWriters());
    zString plugins;
    QTUtils::GUIPluginPath(plugins);
    EXPECT_EQ(fs::path(plugins.Str()), kBundle);

    // Links are followed to the file they name; anything else stays as it is.
    char folder[] = "/tmp/quelmark_alias_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path target = fs::path(folder) / "movie.mov";
    { std::ofstream(target.string()) << "x"; }
    fs::create_symlink(target, fs::path(folder) / "first");
    fs::create_symlink(fs::path(folder) / "first", fs::path(folder) / "second");
    zString alias((fs::path(folder) / "second").c_str());
    EXPECT_EQ(QTUtils::GetAliasResolvedPath(alias), 0);
    EXPECT_EQ(fs::path(alias.Str()), fs::canonical(target));
    zString plain(target.c_str());
    EXPECT_EQ(QTUtils::GetAliasResolvedPath(plain), 0);
    EXPECT_EQ(fs::path(plain.Str()), target);
    zString empty;
    EXPECT_EQ(QTUtils::GetAliasResolvedPath(empty), -3103);
    fs::remove_all(folder);
}

TEST(QuelmarkRoutines, TheRateTablesPairUp) {
    // Every preferred rate of a row lies inside its own limits, and each table is ordered.
    for (const QTAACRateRow* table :
         {kAACMonoBitRates, kAACStereoBitRates, kAACMonoSampleRates, kAACStereoSampleRates}) {
        long previous = 0;
        for (const QTAACRateRow* row = table; row->key != 0; ++row) {
            EXPECT_GT(row->key, previous);
            EXPECT_LE(row->lowest, row->preferred) << row->key;
            EXPECT_GE(row->highest, row->preferred) << row->key;
            previous = row->key;
        }
    }
    EXPECT_EQ(QTFindAACRow(kAACStereoSampleRates, 44100)->lowest, 64);
    EXPECT_EQ(QTFindAACRow(kAACMonoBitRates, 99), nullptr);
}

} // namespace
