// The main window built offscreen from its description over a real basket:
// the video views and panels it installs, the panels restored from the
// document's state, the window information, its commands, its menus and
// its transition buttons.
#include "../../orim/test/orimapp_test_support.h"
#include "HalvaneProcess.h"
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bDecibelConverter.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eCommon_cocoa_view.h"
#include "eDialog.h"
#include "eOSData.h"
#include "eOrim.h"
#include "eFlow.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eRootView.h"
#include "eSplitter.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "gxSourcesManager.h"
#include "gxmExportGlass.h"
#include "gxmPopupInfo.h"
#include "gxmPreviewControlGlass.h"
#include "gxmShotGlass.h"
#include "gxmState.h"
#include "gxmWindowGlass.h"
#include "RiverletDocPrefs.h"
#include "RiverletLoginDialog.h"
#include "RiverletRecordingMetaDataDialog.h"
#include "bJSON.h"
#include "RiverletSession.h"
#include "gxRtmpCredentials.h"
#include "Social_Network/SocialTimelineAggregator.h"
#include "Social_Network/gxCredentialStore.h"
#include "Social_Network/gxTwitter.h"
#include "gxSocialMediaGlass.h"
#include "gxDestinationManager.h"
#include "gxTwitterSettingsGlass.h"
#include "gxTimelineGridListDataSource.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roAudioOutputDevice.h"
#include "roTestOutputs.h"
#include "eWindowBar_desktop.h"
#include "roXICapturePlugs.h"
#include "roXIExternalDisplay.h"
#include "ewAudioMeter_XI.h"
#include "xCUnknown.h"
#include "gxEncoderPresets.h"
#include "bEncoderFormat.h"
#include "eResources.h"
#include "roRendererFactory.h"
#include "roTestRenderers.h"
#include "zString.h"
#include "zRect.h"
#include "zTime.h"
#include "zXML.h"
#include "eFilePanel.h"
#include "zTable.h"
#include "moPlim.h"
#include "clMacFont.h"
#include "ePatois.h"
#include "graphics/grFontPrivate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mainwin_test {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

using PopupView = orimapp_test::ItemsPopup;

// A memory device that offers external displays, logging what it is told.
class ExternalDisplayDevice : public CanvasDevice, public roXIExternalDisplay {
public:
    using CanvasDevice::CanvasDevice;
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "roXIExternalDisplay") == 0) {
            CanvasDevice::AddRef();
            *out = static_cast<roXIExternalDisplay*>(this);
            return 0;
        }
        return CanvasDevice::QueryInterface(name, out);
    }
    int AddRef() override { return CanvasDevice::AddRef(); }
    int Release() override { return CanvasDevice::Release(); }
    int GetDisplayAt(int index, zString& name, unsigned& id) override {
        if (index < 0 || index >= static_cast<int>(displays.size())) return -1;
        name = displays[index].first.c_str();
        id = displays[index].second;
        return 0;
    }
    int ActivateDisplay(unsigned id) override {
        activated.push_back(id);
        return activateResult;
    }
    int activateResult = 0;
    void DisableDisplay() override { ++disabled; }
    std::vector<std::pair<std::string, unsigned>> displays;
    std::vector<unsigned> activated;
    int disabled = 0;
};

// The document's video group: memory devices that offer one external display.
class VideoGroup : public roBufferGroup {
public:
    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int, roOutputDevice** out) override {
        *out = nullptr;
        if (error) return error;
        auto* device = new ExternalDisplayDevice(&log, VideoFormat(format.Width(), format.Height()));
        device->displays = {{"Projector", 7}};
        devices.push_back(device);
        *out = device;
        return 0;
    }
    int error = 0;
    CallLog log;
    std::vector<ExternalDisplayDevice*> devices;
};

// The program's audio buffer group: float stereo devices of one 30th of a second.
class AudioGroup : public roBufferGroup {
public:
    int CreateOutputDevice(xIUnknown*, const moMediaRecord&, int, roOutputDevice** out) override {
        auto* device = new roAudioOutputDevice(&output, 10, 44100, 8, nullptr);
        device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        device->SetInt32(kMoSampleRate, 44100);
        device->SetInt32(kMoChannels, 2);
        device->SetInt32(kMoBitsPerSample, 32);
        device->SetSampleCount(1470);
        *out = device;
        return 0;
    }
    SilentAudioOutput output;
};

// A block of a 1 kHz tone whose peak is the level, presented as the audio ticker does.
void PresentTone(roOutputDevice* device, float level) {
    ASSERT_NE(device, nullptr);
    float* s = reinterpret_cast<float*>(device->Lock());
    for (int i = 0; i < 1470; ++i)
        s[2 * i] = s[2 * i + 1] =
            static_cast<float>(level * std::sin(2 * M_PI * (i + 0.25) * 1000 / 44100.0));
    device->Unlock();
    device->Present();
}

// A level meter view keeping every level it is given, as the widget's interface receives them.
class RecordingMeter : public ewAudioMeter_XI, public xCUnknown {
public:
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, ewAudioMeter_XI::kName))
            return GetInterface(static_cast<ewAudioMeter_XI*>(this), out);
        return Concrete_QueryInterface(name, out);
    }
    int AddRef() override { return Concrete_AddRef(); }
    int Release() override { return Concrete_Release(); }
    void Reset() override { levels.push_back(0.0f); }
    void SetLevel(bool, float level) override { levels.push_back(level); }
    std::vector<float> levels;
};

class RecordingMeterView : public eView {
public:
    RecordingMeterView(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    ~RecordingMeterView() override { meter->Release(); }
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new RecordingMeterView(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (meter->QueryInterface(name, out) == 0) return 0;
        return eView::QueryInterface(name, out);
    }
    // The last level the view was given; -1 when none.
    float Level() const { return meter->levels.empty() ? -1.0f : meter->levels.back(); }
    size_t Count() const { return meter->levels.size(); }
    RecordingMeter* meter = new RecordingMeter;
};

// The framework half of the bins' flowing grid.
class BinGrid : public eGridFlow_pi {
public:
    using eGridFlow_pi::eGridFlow_pi;
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new BinGrid(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "ewGridFlow_XI") == 0) {
            *out = static_cast<eGridFlow_pi*>(this);
            return 0;
        }
        return eGridFlow_pi::QueryInterface(name, out);
    }
    void DrawInsertMark(eOSData&, const zRect&, int) override {}
};

// The shot bins, noting every command the window offers them.
class RecordingShotGlass : public gxmShotGlass {
public:
    using gxmShotGlass::gxmShotGlass;
    bool HandleCommand(const char* command) override {
        offered.push_back(command ? command : "");
        return gxmShotGlass::HandleCommand(command);
    }
    std::vector<std::string> offered;
};

class WindowApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    eWindowManager* window_manager() const override { return windows; }
    ePhoenix* GetPhoenix() override { return store; }
    bool Version_ShouldOfferUpgrade() override { return false; }
    // Preference groups of this run only, never the user's file.
    int Prefs_GetGroup(const char* name, zRecord& group) override {
        group.MakeEmpty();
        auto it = groups.find(name ? name : "");
        if (it == groups.end()) return -1;
        group.Copy(*it->second, true, false);
        return 0;
    }
    void Prefs_SetGroup(const char* name, const zRecord& group) override {
        auto& kept = groups[name ? name : ""];
        if (!kept) kept = std::make_unique<zRecord>();
        kept->Copy(group, true, false);
    }
    int ShowUSBDevicesWindow(const char* device) override {
        usbWindows.push_back(device ? device : "(none)");
        return 0;
    }
    // The source manager as the table of application functions gives it (none unless a test sets one).
    gxSourcesManager* SourceManager() override { return sources; }
    gxSourcesManager* sources = nullptr;
    // Where the window manager says the document's file is now ("" when it does not know).
    void SyncDocumentLocation(gxBasket* basket) override {
        ++locationSyncs;
        if (!movedTo.empty() && basket && basket->document) basket->document->SetFilename(movedTo.c_str());
    }
    int locationSyncs = 0;
    std::string movedTo;
    std::map<std::string, std::unique_ptr<zRecord>> groups;
    std::vector<std::string> usbWindows;
    TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
};

// The window with what leaves it recorded instead of shown.
class TestMainGlass : public gxmWindowGlass {
public:
    using gxmWindowGlass::gxmWindowGlass;
    std::vector<std::string> alerts;
    std::vector<int> transitionWindows;
    std::vector<unsigned> layerWindows;
    int performance = 4;

protected:
    int show_alert(eDialogOptions& options) override {
        alerts.push_back(std::string(options.message.Str()) + "|" + options.informative.Str());
        return 0;
    }
    int open_transition_params_window(int asset) override {
        transitionWindows.push_back(asset);
        return 0;
    }
    int open_layer_window(gx_master_layer layer) override {
        layerWindows.push_back(layer);
        return 0;
    }
    int system_performance() override { return performance; }
    int show_request_panel(unsigned what, bool save, const zRecord& request) override {
        panels.push_back(std::to_string(what) + (save ? " save " : " open ") + request.AsCString("name", ""));
        return 0;
    }
    long long now_us() override { return clock; }
    int open_custom_dialog(unsigned what, const char* window, const char* gui) override {
        dialogs.push_back(std::to_string(what) + " " + window + " " + gui);
        return 0;
    }
    void send_riverlet_request(unsigned what) override {
        if (riverletLog)
            riverletLog->push_back(std::string(what == kRiverletRefresh ? "refresh " : "logout ") +
                                   Riverlet().SessionID());
    }
    int open_riverlet_dialog(unsigned what, eDialogGlass* dialog, const char* guiFile) override {
        riverletDialogs.push_back(guiFile);
        if (onRiverletDialog) onRiverletDialog(what, dialog);
        delete dialog;
        return 0;
    }

public:
    std::vector<std::string>* riverletLog = nullptr;
    std::vector<std::string> riverletDialogs;
    std::function<void(unsigned, eDialogGlass*)> onRiverletDialog;
    std::vector<std::string> panels;
    std::vector<std::string> dialogs;
    long long clock = 10000000;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A capture device whose renderer offers (or not) a configuration of its own.
class ConfigurableCamera : public PaintRenderer, public roXICapturePlugs {
public:
    ConfigurableCamera(CallLog* log, const std::string& name, bool offers)
        : PaintRenderer(log, name, 0x20, VideoFormat(16, 4)), fLog(log), fName(name), fOffers(offers) {}
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXICapturePlugs"))
            return GetInterface(static_cast<roXICapturePlugs*>(this), out);
        return PaintRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    bool HasConfiguration() override { return fOffers; }
    bool Configure() override {
        fLog->add("configure:" + fName);
        return false;
    }

private:
    CallLog* fLog;
    std::string fName;
    bool fOffers;
};

class PaintMold : public assets_test::RecipeMold {
public:
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        if (url.rfind("missing:", 0) == 0) return -43;
        // "configurable:" devices offer a configuration, "plain:" ones answer that they have none.
        for (const char* scheme : {"configurable:", "plain:"})
            if (url.rfind(scheme, 0) == 0) {
                out.Append(new ConfigurableCamera(&log, url, scheme[0] == 'c'));
                return 0;
            }
        out.Append(new PaintRenderer(&log, url, 0x20, VideoFormat(16, 4)));
        return 0;
    }
    CallLog log;
};

// Windows with platform data when asked, so that the sash lends them window-modal dialogs.
class DialogWindowManager : public TestWindowManager {
public:
    using TestWindowManager::TestWindowManager;
    using TestWindowManager::NewWindow;
    eWindow* NewWindow(const zRecord& description, zRect& rect, const zString& title, int style,
                       eWindow* parent) override {
        if (!platformWindows) return TestWindowManager::NewWindow(description, rect, title, style, parent);
        TestWindow* window = new PlatformTestWindow(this, zRecord(), rect, title, style, parent);
        add_window(window);
        return window;
    }
    bool platformWindows = false;

private:
    class PlatformTestWindow : public TestWindow {
    public:
        using TestWindow::TestWindow;
        eOSData* OSData() override { return &fOS; }

    private:
        eOSData fOS;
    };
};

struct Rig {
    roRendererFactory factory;
    PaintMold* mold = new PaintMold;
    WindowApp app;
    Ref<VideoGroup> video;
    Ref<AudioGroup> audio;
    gxMediaSystem media;
    gxDocument* doc = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<DialogWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    TestMainGlass* glass = nullptr;
    RecordingShotGlass* shots = nullptr;

    // With sound, the basket's program and preview audio outputs are made on an audio group.
    explicit Rig(int groupError = 0, bool sound = false) : media(nullptr, sound ? audio.get() : nullptr, 0) {
        // The framework's attribute names ("command" for 'cmd.', ...), as its boot gives them,
        // before any description is read.
        eOrim::string_defines();
        moPlim::string_defines();
        gxDocument::RegisterKeyNames();
        video->error = groupError;
        mold->AddRef();
        factory.InstallRenderer(mold);
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(video.get(), &factory, nullptr), 0);
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
        wm = std::make_unique<DialogWindowManager>(&app, app.Purse());
        app.windows = wm.get();
        app.store = &store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("eSplitter", eSplitter::Factory);
        store.RegisterView("ePopup", PopupView::Factory);
        // Bin buttons pop their menus up on themselves (the countdown's too).
        store.RegisterView("eHalvaneBinButton", PopupView::Factory);
        store.RegisterView("ewGridFlow", BinGrid::Make);
        store.RegisterView("ewAudioMeter", RecordingMeterView::Make);
        for (const char* kind : {"eCheckBox", "eButton", "eStaticText", "ewTransport", "eProgress",
                                 "eScrollView", "eTextField", "eSlider", "ewRangeSlider", "eTrackHandle"})
            store.RegisterView(kind, eView::Factory);
        gx3DViewGlass::RegisterVideoView(store);
        // The descriptions the program loads at start-up: the window refers to the output controls'.
        for (const char* file : {"main_window_gui.xml", "output_controls_gui.xml"})
            EXPECT_EQ(store.Load((kAppResources / file).c_str(), nullptr), 0) << file;
    }
    ~Rig() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        basket->Release();
        mold->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The main window from the application's description (or the given one), glass embedded
    // over shot bins made as the program makes them.
    TestMainGlass* Open(const std::string& gui = std::string(), int performance = 4, bool withBins = true) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='1000' height='700'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        if (gui.empty())
            EXPECT_EQ(store.NewGUI(app.Purse(), "/app/gui/*[@name='main_gui']", &top), 0)
                << "the main window's description is not built";
        else
            EXPECT_EQ(store.NewGUIFromXML(app.Purse(), gui.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        shots = withBins ? new RecordingShotGlass(*basket, "prefs", true) : nullptr;
        glass = new TestMainGlass(*basket, shots, nullptr);
        glass->performance = performance;
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    bool Visible(const char* name) {
        eView* view = View(name);
        return view && view->IsVisible(false);
    }
    gxmState State() {
        gxmState state;
        doc->GetGxmState(state);
        return state;
    }
    // A transition asset of the document: its unique id.
    std::string Transition(const char* name) {
        int asset = 0;
        EXPECT_EQ(doc->AssetManager()->AddAsset(assets_test::Describe("transition", name, name), &asset,
                                                nullptr, false),
                  0);
        zRecord info;
        doc->AssetManager()->GetAssetInformation(asset, info);
        return bAssetAccessorRO(&info).UniqueID();
    }
    int AssetOf(const std::string& uniqueID) {
        return doc->AssetManager()->FindAssetForUniqueID(uniqueID.c_str());
    }
    // The menu an item command or menu name rebuilds into.
    zRecord Menu(const char* name, const char* command, const std::vector<const char*>& items = {}) {
        zRecord menu;
        eMenuRecord record(menu);
        for (const char* item : items)
            record.Item_Add(item, false, item, nullptr);
        if (command) menu.SetCString(z4CC("cmd."), command);
        glass->Menu_RebuildItem(menu, name, command);
        return menu;
    }
};

std::vector<std::string> Titles(const zRecord& menu) {
    std::vector<std::string> titles;
    for (const zRecord* item : menu.ChildList())
        titles.push_back(item->AsCString(z4CC("titl"), ""));
    return titles;
}

} // namespace mainwin_test

using namespace mainwin_test;

// ---- construction, panels and layout

TEST(gxmWindowGlass, TheWindowBuildsItsViewsOverTheProgramAndItsOwnPreviewDisplay) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    ASSERT_NE(glass->LiveView(), nullptr);
    ASSERT_NE(glass->PreviewView(), nullptr);
    EXPECT_TRUE(glass->alerts.empty());
    EXPECT_EQ(glass->LiveView()->MediaDisplay(), rig.basket->MasterDisplay())
        << "the program joins the document's";
    EXPECT_STREQ(glass->LiveView()->TickerName(), "master3d ticker");
    EXPECT_TRUE(glass->PreviewView()->OwnsDisplay());
    EXPECT_EQ(rig.media.FirstVideoOutput(), glass->LiveView()->OutputDevice());
    // Both devices have the document's canvas.
    int width = 0, height = 0;
    rig.doc->CalculateWidthHeightForAspectType(&width, &height);
    ASSERT_EQ(rig.video->devices.size(), 2u);
    EXPECT_EQ(rig.video->devices[0]->Width(), width);
    EXPECT_EQ(rig.video->devices[1]->Height(), height);
    // The transition buttons were registered in order, with their popups.
    ASSERT_EQ(glass->PopupInfos().size(), 2u);
    EXPECT_STREQ(glass->PopupInfos()[0]->ViewName(), "trans_pop_0");
    EXPECT_EQ(glass->PopupInfos()[1]->Index(), 1);
    EXPECT_NE(glass->PopupInfos()[1]->Popup(), nullptr);
    EXPECT_EQ(glass->TickerPeriod(), 33);
    EXPECT_TRUE(glass->MissingPanels().empty());
}

TEST(gxmWindowGlass, AFailingProgramViewLeavesThePreviewAloneAndTellsTheOperator) {
    Rig rig(-31);
    TestMainGlass* glass = rig.Open(std::string(), 3);
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0], "app_no_3d_header|app_no_3d_body");
    EXPECT_EQ(glass->LiveView()->MediaDisplay(), nullptr);
    EXPECT_EQ(glass->PreviewView()->VideoViewID(), 0) << "the preview was never initialised";
    EXPECT_EQ(glass->TickerPeriod(), 66) << "performance class 3";
}

// How many views of the tree carry the name.
int CountNamed(const eView* view, const std::string& name) {
    if (!view) return 0;
    int count = view->Name() && name == view->Name() ? 1 : 0;
    for (int i = 0; const eView* child = view->Child(i); ++i)
        count += CountNamed(child, name);
    return count;
}

TEST(gxmWindowGlass, TheWindowHoldsTheShotBinsAndThePreviewAndOutputControlsOverTheirViews) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    EXPECT_TRUE(glass->MissingPanels().empty());
    EXPECT_EQ(glass->ShotGlass(), rig.shots) << "the bins handed to the window";
    ASSERT_NE(glass->PreviewControls(), nullptr);
    ASSERT_NE(glass->ExportGlass(), nullptr);
    // Every view a panel finds by name is in the description once: a second
    // view of the same name would never be reached.
    std::vector<std::string> names = {"gxm_gridflow",
                                      "bin_scrollview",
                                      "bin_rootview",
                                      "gxm_layer_panel",
                                      "gxm_layer_splitter_bar",
                                      "gxm_go",
                                      "gxm_go_flipflop",
                                      "gxm_autolive",
                                      "gxm_autolive_text",
                                      "gxm_static_autolive",
                                      "main_filter_searchfield",
                                      "main_icon_size_slider",
                                      "gxm_preview_indicator",
                                      "gxm_preview_control_group",
                                      "gxm_preview_asset_selector",
                                      "gxm_preview_media_slider",
                                      "gxm_preview_media_play_btn",
                                      "gxm_preview_slow_motion",
                                      "gxm_preview_media_position",
                                      "gxm_preview_slider_magnifier_group",
                                      "gxm_preview_audio_out_mute",
                                      "gxm_preview_audio_out_muted_state",
                                      "wb_broadcast",
                                      "wb_save_to_disk",
                                      "gxm_broadcasting_led",
                                      "gxm_recording_led",
                                      "gxm_k_button",
                                      "gxm_master_audio_out_mute",
                                      "create_replay_shot",
                                      "replay_mark_in",
                                      "gxm_fps",
                                      "gxm_cpu",
                                      "gxm_stream_timeclock",
                                      "gxm_record_timeclock",
                                      "gxm_datarate",
                                      "gxm_memory",
                                      "gxm_memory_group"};
    for (const char* layer : {"text", "over", "normal", "under", "audio"})
        for (const char* prefix : {"gxm_preview_layer_", "gxm_layer_", "gxm_live_layer_"})
            names.push_back(std::string(prefix) + layer);
    for (int bin = 0; bin < gxmShotGlass::kBinCount; ++bin)
        for (const char* pattern :
             {"gxm_gridflow_%d", "bin_area_%d", "bin_grow_layer_up_%d", "bin_grow_layer_down_%d",
              "bin_number_%d", "bin_empty_gridflow_%d", "gxm_master_layer_%d", "gxm_master_layer_cb_%d",
              "gxm_master_layer_container_%d"}) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, bin);
            names.push_back(name);
        }
    for (const std::string& name : names)
        EXPECT_EQ(CountNamed(rig.sash->RootView(), name), 1) << name;
    // Each panel found them: every bin is configured, the preview controls
    // hide their transport while the preview plays no media, and the output
    // controls hide the memory figure of a 64-bit program.
    for (int bin = 0; bin < gxmShotGlass::kBinCount; ++bin)
        EXPECT_NE(rig.shots->GetValidMasterLayer(bin), nullptr) << "bin " << bin;
    rig.sash->Ticker_Tick();
    EXPECT_FALSE(rig.Visible("gxm_preview_control_group"));
    EXPECT_FALSE(rig.Visible("gxm_memory_group"));
}

TEST(gxmWindowGlass, AWindowWithoutShotBinsSaysSoAndWorksOnTheMainLayer) {
    Rig rig;
    TestMainGlass* glass = rig.Open(std::string(), 4, false);
    const std::vector<const char*> missing = glass->MissingPanels();
    EXPECT_EQ(std::vector<std::string>(missing.begin(), missing.end()),
              std::vector<std::string>{"gxmShotGlass"});
    EXPECT_NE(glass->PreviewControls(), nullptr);
    EXPECT_NE(glass->ExportGlass(), nullptr);
    glass->DataToScreen();
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_autolive")) << "no bins to ask: nothing breaks";
}

TEST(gxmWindowGlass, CommandsReachTheBinsBeforeThePreviewAndOutputControls) {
    Rig rig;
    rig.Open();
    const struct Case {
        const char* command;
        bool binsTakeIt;
    } cases[] = {
        {"cmd_main_layer_1", true},              // the bins' own
        {"cmd_preview_select_asset_all", false}, // the preview controls'
        {"cmd_replay_settings", false},          // the output controls'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        rig.shots->offered.clear();
        EXPECT_TRUE(rig.sash->HandleCommand(c.command)) << "a panel takes it";
        EXPECT_EQ(rig.shots->offered, std::vector<std::string>{c.command}) << "offered to the bins first";
    }
    EXPECT_FALSE(rig.sash->HandleCommand("cmd_nobody_takes_this"));
    EXPECT_FALSE(rig.State().IsShotListHidden(false));
}

TEST(gxmWindowGlass, PanelTogglesHideAndShowThePanelsViews) {
    const struct Case {
        const char* command;
        const char* inside; // a view of a panel inside the toggled area
    } cases[] = {
        {"cmd_toggle_gxmshot", "gxm_gridflow_2"},
        {"cmd_toggle_preview", "gxm_preview_indicator"},
    };
    Rig rig;
    rig.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NE(rig.View(c.inside), nullptr);
        const bool before = rig.View(c.inside)->IsVisible(true);
        EXPECT_TRUE(before) << "shown after installation";
        EXPECT_TRUE(rig.sash->HandleCommand(c.command));
        EXPECT_FALSE(rig.View(c.inside)->IsVisible(true));
        EXPECT_TRUE(rig.sash->HandleCommand(c.command));
        EXPECT_TRUE(rig.View(c.inside)->IsVisible(true));
    }
}

// What the program and preview meters show on the ticker after a block of
// each output's sound: a peak of 1.0 stands at 6/7 of the meter.
TEST(gxmWindowGlass, LevelMetersFollowTheProgramAndPreviewSound) {
    Rig rig(0, true);
    // As a new document of the program: the meters shown, as the window's description has them.
    rig.State().SetShowMasterAudio(true);
    TestMainGlass* glass = rig.Open();
    ASSERT_TRUE(rig.Visible("gxm_master_audio_group")) << "the window shows the program meters";
    // The preview the description shows plays from the start: its sound is what its meters show.
    ASSERT_TRUE(rig.Visible("gxm_preview_audio_group"));
    ASSERT_NE(glass->PreviewView(), nullptr);
    bMediaDisplay* preview = glass->PreviewView()->MediaDisplay();
    ASSERT_TRUE(preview && preview->VideoTicker() && preview->AudioTicker());
    EXPECT_TRUE(preview->VideoTicker()->IsRunning());
    EXPECT_TRUE(preview->AudioTicker()->IsRunning());
    auto meter = [&](const char* name) { return static_cast<RecordingMeterView*>(rig.View(name)); };
    const float scale = 6.0f / 7.0f;
    const struct Step {
        const char* what;
        float program, preview;
    } steps[] = {{"a tone on each", 0.25f, 0.5f}, {"louder program", 0.5f, 0.5f}, {"silence", 0.0f, 0.0f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        PresentTone(rig.basket->AudioOutputDevice(), step.program);
        PresentTone(rig.basket->PreviewAudioOutputDevice(), step.preview);
        const size_t before = meter("gxm_master_audio_left")->Count();
        glass->Ticker_Tick(zTime::MicroNow() / 1000);
        EXPECT_EQ(meter("gxm_master_audio_left")->Count(), before + 1) << "one level per tick";
        EXPECT_NEAR(meter("gxm_master_audio_left")->Level(), step.program * scale, 1e-3);
        EXPECT_NEAR(meter("gxm_master_audio_right")->Level(), step.program * scale, 1e-3);
        EXPECT_NEAR(meter("gxm_preview_audio_left")->Level(), step.preview * scale, 1e-3);
        EXPECT_NEAR(meter("gxm_preview_audio_right")->Level(), step.preview * scale, 1e-3);
    }

    // Hidden, the program meters are no longer fed; shown again, once per tick.
    ASSERT_TRUE(rig.sash->HandleCommand("cmd_toggle_master_audio"));
    ASSERT_FALSE(rig.Visible("gxm_master_audio_group"));
    const size_t hidden = meter("gxm_master_audio_left")->Count();
    PresentTone(rig.basket->AudioOutputDevice(), 0.25f);
    glass->Ticker_Tick(zTime::MicroNow() / 1000);
    EXPECT_EQ(meter("gxm_master_audio_left")->Count(), hidden);
    ASSERT_TRUE(rig.sash->HandleCommand("cmd_toggle_master_audio"));
    const size_t shown = meter("gxm_master_audio_left")->Count();
    glass->Ticker_Tick(zTime::MicroNow() / 1000);
    EXPECT_EQ(meter("gxm_master_audio_left")->Count(), shown + 1);
    EXPECT_NEAR(meter("gxm_master_audio_left")->Level(), 0.25f * scale, 1e-3);
}

TEST(gxmWindowGlass, TheTickerKeepsTheOutputControlsStatisticsCurrent) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    EXPECT_STREQ(rig.View("gxm_cpu")->AsCString(z4CC("titl"), ""), "");
    glass->Ticker_Tick(zTime::MicroNow() / 1000);
    EXPECT_STRNE(rig.View("gxm_cpu")->AsCString(z4CC("titl"), ""), "") << "the statistics line was filled";
}

TEST(gxmWindowGlass, TheGoButtonFollowsAutoLiveThroughTheBins) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        if (rig.doc->AutoLive_IsOn() != on) rig.doc->AutoLive_UserClickedCheckbox(on);
        ASSERT_EQ(rig.doc->AutoLive_IsOn(), on);
        glass->DataToScreen();
        EXPECT_EQ(rig.View("gxm_go")->AsBool("alt.", !on), on);
        EXPECT_TRUE(rig.View("gxm_go")->IsVisible(false));
        EXPECT_FALSE(rig.View("gxm_go_flipflop")->IsVisible(false));
    }
}

TEST(gxmWindowGlass, FlipFlopShowsItsOwnGoButtonWithTheAutoLiveMark) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.doc->AutoLive_UserClickedCheckbox(true);
    for (bool flipFlop : {true, false}) {
        SCOPED_TRACE(flipFlop);
        EXPECT_TRUE(glass->HandleCommand("cmd_toggle_flipflop"));
        ASSERT_EQ(rig.doc->FlipFlop_IsOn(), flipFlop);
        EXPECT_EQ(rig.View("gxm_go_flipflop")->IsVisible(false), flipFlop);
        EXPECT_EQ(rig.View("gxm_go")->IsVisible(false), !flipFlop);
        EXPECT_TRUE(rig.View(flipFlop ? "gxm_go_flipflop" : "gxm_go")->AsBool("alt.", false));
    }
}

TEST(gxmWindowGlass, TheBinsShowTheDocumentsAutoLiveAsSoonAsTheWindowOpens) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Rig rig;
        if (on) rig.doc->AutoLive_UserClickedCheckbox(true);
        rig.Open();
        EXPECT_STREQ(rig.View("gxm_go")->AsCString("ttip", ""),
                     on ? "tip_go_autolive_on" : "tip_go_autolive_off");
        EXPECT_STREQ(rig.View("gxm_autolive")->AsCString("ttip", ""),
                     on ? "tip_autolive_on" : "tip_autolive_off");
        EXPECT_STREQ(rig.View("gxm_static_autolive")->AsCString(gxmWindowGlass::kTitle, ""),
                     on ? "autolive_static_title_live" : "autolive_static_title_preview");
        eView* program = rig.View("gxm_live_vistrel");
        EXPECT_STREQ(program->AsCString(z4CC("prNm"), ""), "prefs");
        EXPECT_EQ(program->AsInt32(z4CC("prID"), 0), gxmShotGlass::kLiveViewPrefsID);
        EXPECT_EQ(rig.View("gxm_go")->AsBool("alt.", false), on);
    }
}

// The sentence under the Auto Live check box is longer than the switcher
// column is wide: whichever of its two texts shows, it wraps within the
// column, the label is as tall as the wrapped lines in its font, and the
// preview's button below it moves down rather than lying over it.
TEST(gxmWindowGlass, TheAutoLiveSentenceWrapsInTheSwitcherColumnAndPushesTheViewsBelowDown) {
    // The program's own texts; the tables are the process's, so the tests after this one get an
    // empty set again.
    struct FreshTablesAfter {
        ~FreshTablesAfter() { ePatois::Startup(); }
    } freshTablesAfter;
    zRecord info;
    info.SetCString("name", "Halvane");
    ePatois::Default()->Initialize(info, (kAppResources / "patois_common").c_str());
    ePatois::Default()->LoadLanguage("en");
    Rig rig;
    TestMainGlass* glass = rig.Open();
    eView* label = rig.View("gxm_static_autolive");
    eView* below = rig.View("wb_preview");
    ASSERT_TRUE(label && below);
    clMacFont* font = nullptr;
    ASSERT_EQ(eCommon_cocoa_view::GetControlFontStyleRec(label, font), 0) << "the label has no font";
    const QFontMetrics metrics(font->Font()->font);
    for (bool on : {rig.doc->AutoLive_IsOn(), !rig.doc->AutoLive_IsOn(), rig.doc->AutoLive_IsOn()}) {
        SCOPED_TRACE(on);
        if (rig.doc->AutoLive_IsOn() != on) {
            EXPECT_TRUE(glass->HandleCommand("cmd_toggle_autolive"));
        }
        ASSERT_EQ(rig.doc->AutoLive_IsOn(), on);
        rig.wm->Drain();
        const char* key = label->AsCString(gxmWindowGlass::kTitle, "");
        ASSERT_STREQ(key, on ? "autolive_static_title_live" : "autolive_static_title_preview");
        const QString text = QString::fromUtf8(ePatois::Lookup(key));
        ASSERT_NE(text.toStdString(), key) << "the program's texts are not loaded";
        const zRect frame = label->Frame();
        const int width = label->Width();
        EXPECT_LT(width, metrics.horizontalAdvance(text)) << "the sentence fits on one line: nothing to show";
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, width, 10000), Qt::AlignLeft | Qt::TextWordWrap, text);
        EXPECT_GT(wrapped.height(), metrics.height()) << "more than one line";
        EXPECT_GE(label->Height(), wrapped.height()) << text.toStdString() << " in " << width << " px";
        EXPECT_LT(label->Height(), wrapped.height() + metrics.height()) << "no empty line below the text";
        EXPECT_GT(below->Frame().top, frame.bottom) << "the preview's button lies over the label";
        EXPECT_TRUE(label->IsVisible(true));
    }
}

TEST(gxmWindowGlass, ChangedPreferencesBringTheLayerPanelsBarBack) {
    Rig rig;
    rig.Open();
    eView* bar = rig.View("gxm_layer_splitter_bar");
    rig.sash->LockWrite();
    bar->SetVisibility(false);
    rig.sash->UnlockWrite();
    zRecord prefs;
    rig.sash->Prefs_Changed(prefs);
    EXPECT_TRUE(bar->IsVisible(false));
}

TEST(gxmWindowGlass, TheBinsPutTheirFirstMainShotInThePreviewInPlaceOfTheSplash) {
    Rig rig;
    rig.Open();
    bAssetManager& assets = *rig.doc->AssetManager();
    const auto normal = kBeMasterLayerNormal;
    for (int i = 0; i < 2; ++i) {
        int shotID = 0, asset = 0;
        ASSERT_EQ(bShotUtils::CreateBlankShot(assets, *rig.doc->LiveShow(), &shotID, &asset, 0, &normal,
                                              false, false),
                  0);
    }
    gxmShotGlass::MasterLayer* bin = rig.shots->GetValidMasterLayer(2);
    ASSERT_NE(bin, nullptr);
    ASSERT_GE(bin->filter->CountAssets(), 2);
    zRecord first;
    ASSERT_EQ(assets.GetAssetInformation(bin->filter->AssetAt(0), first), 0);
    const int shotID = bAssetAccessorRO(&first).ShotID();
    EXPECT_NE(rig.doc->PreviewShow()->FindLayerForPreviewShotID(shotID, nullptr), 0);

    rig.shots->PrepareSplashShotReplacement();
    int layer = -1;
    EXPECT_EQ(rig.doc->PreviewShow()->FindLayerForPreviewShotID(shotID, &layer), 0) << "the bin's first shot";
    EXPECT_EQ(layer, static_cast<int>(normal));
}

TEST(gxmWindowGlass, PanelsComeBackAsTheDocumentsStateLeftThem) {
    const struct Case {
        const char* what;
        bool preview, masterAudio, stats, helpers, shotListHidden, layerPanel;
    } cases[] = {
        {"preview shown, master audio hidden", true, false, false, false, false, false},
        {"everything shown", true, true, true, true, false, true},
        {"preview hidden, master audio shown", false, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        gxmState state = rig.State();
        state.SetShowPreview(c.preview);
        state.SetShowMasterAudio(c.masterAudio);
        state.SetShowStats(c.stats);
        state.SetShowLayerHelpers(c.helpers);
        state.SetHideShotList(c.shotListHidden);
        state.SetShowLayerPanel(c.layerPanel);
        rig.Open();
        EXPECT_EQ(rig.Visible("gxm_preview_container"), c.preview);
        EXPECT_EQ(rig.Visible("gxm_master_audio_group"), c.masterAudio);
        EXPECT_EQ(rig.Visible("gxm_preview_audio_group"), c.preview && c.masterAudio);
        EXPECT_TRUE(rig.Visible("gxm_stats_container")) << "always shown at installation";
        EXPECT_EQ(rig.Visible("gxm_live_layers"), c.helpers);
        EXPECT_EQ(rig.Visible("gxm_preview_layers"), c.helpers);
        EXPECT_EQ(rig.Visible("gui_gxm_layer_area"), !c.shotListHidden);
        EXPECT_FALSE(rig.State().IsLayerPanelShown(true)) << "the flag is cleared";
        // The layer panel starts closed; its bar was pushed open once when the state said so.
        EXPECT_FLOAT_EQ(rig.View("gxm_layer_splitter_bar")->AsFloat(gxmWindowGlass::kValue, -1.0f),
                        c.layerPanel ? 1.0f : 0.0f);
        // The button's icon changes only when the preview was toggled.
        EXPECT_STREQ(rig.View("wb_preview")->AsCString(gxmWindowGlass::kIcon, ""),
                     c.preview ? "" : "preview_off.png");
    }
}

TEST(gxmWindowGlass, TogglingAPanelToItsStateChangesNothing) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    using Toggle = bool (gxmWindowGlass::*)(int, bool);
    const struct Case {
        const char* view;
        Toggle toggle;
    } cases[] = {
        {"gxm_stats_container", &gxmWindowGlass::toggle_stats},
        {"gxm_live_layers", &gxmWindowGlass::toggle_layer_helpers},
        {"gxm_master_audio_group", &gxmWindowGlass::toggle_master_audio},
        {"gui_gxm_layer_area", &gxmWindowGlass::toggle_gxm_shot},
        {"gxm_preview_container", &gxmWindowGlass::toggle_preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        const bool before = rig.Visible(c.view);
        EXPECT_EQ((glass->*c.toggle)(before ? 1 : 0, true), before);
        EXPECT_EQ(rig.Visible(c.view), before);
        EXPECT_EQ((glass->*c.toggle)(-1, true), !before) << "flipped";
        EXPECT_EQ(rig.Visible(c.view), !before);
        EXPECT_EQ((glass->*c.toggle)(before ? 1 : 0, true), before) << "and back";
    }
}

TEST(gxmWindowGlass, TheShotListGivesTheSplitterBackWhenItIsHidden) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    eView* splitter = rig.View("gxm_main_splitter");
    splitter->SetFloat(gxmWindowGlass::kValue, 0.4f);
    ASSERT_TRUE(rig.Visible("gui_gxm_layer_area"));
    glass->toggle_gxm_shot(0, false);
    EXPECT_FLOAT_EQ(splitter->AsFloat(gxmWindowGlass::kValue, 0), 0.4f) << "nothing saved yet";
    glass->toggle_gxm_shot(1, false);
    EXPECT_FLOAT_EQ(splitter->AsFloat(gxmWindowGlass::kValue, 0), 1.0f);
    EXPECT_FLOAT_EQ(splitter->AsFloat(gxmWindowGlass::kSavedValue, 0), 0.4f);
    glass->toggle_gxm_shot(0, false);
    EXPECT_FLOAT_EQ(splitter->AsFloat(gxmWindowGlass::kValue, 0), 0.4f);
}

TEST(gxmWindowGlass, TheSplitterIsSavedAndRestoredOrBecomesWeights) {
    {
        Rig rig;
        TestMainGlass* glass = rig.Open();
        zRecord info;
        info.SetFloat(gxmWindowGlass::kSplitterName, 0.3f);
        glass->SetWindowInformation(info);
        zRecord saved;
        glass->GetWindowInformation(saved);
        EXPECT_STREQ(saved.AsCString(zRecord::kXMLTagID, ""), "gxmWindowGlass");
        EXPECT_FLOAT_EQ(saved.AsFloat(gxmWindowGlass::kSplitterName, 0), 0.3f);
        glass->SetWindowInformation(zRecord());
        EXPECT_FLOAT_EQ(rig.View("gxm_main_splitter")->AsFloat(gxmWindowGlass::kValue, 0), 0.65f)
            << "default";
    }
    // A window without the splitter (the kiosk's) shares its height by weights.
    const struct Case {
        float stored;
        int top, bottom;
    } cases[] = {{0.65f, 65, 35}, {1.3f, 100, 0}, {-0.2f, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Rig rig;
        TestMainGlass* glass = rig.Open(
            "<eFlow name='k' direction='v'><eView name='gxm_k_top'/><eView name='gxm_k_bot'/></eFlow>");
        zRecord info;
        info.SetFloat(gxmWindowGlass::kSplitterName, c.stored);
        glass->SetWindowInformation(info);
        EXPECT_EQ(rig.View("gxm_k_top")->AsInt32(eView::kWeight, -1), c.top);
        EXPECT_EQ(rig.View("gxm_k_bot")->AsInt32(eView::kWeight, -1), c.bottom);
    }
}

// ---- commands

TEST(gxmWindowGlass, CanvasCommandsSetTheTypeUnlessAnExternalDisplayIsOn) {
    const struct Case {
        const char* command;
        bool handled;
        unsigned type;
    } cases[] = {
        {"cmd_aspect_ratio_auto", true, z4CC("AutC")},    {"CMD_ASPECT_RATIO_AUTO", true, z4CC("AutC")},
        {"cmd_aspect_ratio_NTSC", true, z4CC("ntsc")},    {"CMD_ASPECT_RATIO_NTSC", false, 0},
        {"cmd_aspect_ratio_PAL_169", true, z4CC("pl19")}, {"cmd_aspect_ratio_1920x1080", true, z4CC("1080")},
        {"cmd_aspect_ratio_640x360", true, z4CC("360p")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        TestMainGlass* glass = rig.Open();
        rig.doc->SetAspectRatioType(z4CC("vga."));
        EXPECT_EQ(glass->HandleCommand(c.command), c.handled);
        EXPECT_EQ(rig.doc->AspectRatioType(), c.handled ? c.type : z4CC("vga."));
        if (c.type == z4CC("AutC")) {
            int width = 0, height = 0;
            ASSERT_TRUE(rig.doc->GetCustomAspectRatio(&width, &height));
            EXPECT_EQ(width, 1280) << "no outputs: the automatic size is 1280 x 720";
            EXPECT_EQ(height, 720);
        }
        EXPECT_TRUE(glass->alerts.empty());
    }
    {
        // A size of the operator's own is asked in the canvas size dialog; the type waits for the answer.
        Rig rig;
        TestMainGlass* glass = rig.Open();
        rig.doc->SetAspectRatioType(z4CC("vga."));
        EXPECT_TRUE(glass->HandleCommand("cmd_aspect_ratio_custom"));
        EXPECT_EQ(glass->dialogs, std::vector<std::string>{std::to_string(gxmWindowGlass::kCanvasSizeDialog) +
                                                           " dialog_alert canvas_size"});
        EXPECT_EQ(rig.doc->AspectRatioType(), z4CC("vga."));
    }
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.doc->SetAspectRatioType(z4CC("vga."));
    EXPECT_TRUE(glass->HandleCommand("cmd_chgdisplay_7"));
    EXPECT_EQ(glass->ExternalDisplay(), 7u);
    EXPECT_TRUE(glass->HandleCommand("cmd_aspect_ratio_NTSC"));
    EXPECT_EQ(rig.doc->AspectRatioType(), z4CC("vga.")) << "refused";
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0],
              "chg_aspect_ratio_while_externaldisplay|chg_aspect_ratio_while_externaldisplay2");

    // Its screen goes (the projector unplugged): the display is off and the canvas free again.
    ExternalDisplayDevice* program = rig.video->devices[0];
    program->displays.clear();
    EXPECT_TRUE(glass->HandleCommand("cmd_aspect_ratio_NTSC"));
    EXPECT_EQ(rig.doc->AspectRatioType(), z4CC("ntsc"));
    EXPECT_EQ(glass->ExternalDisplay(), 0u);
    EXPECT_EQ(program->disabled, 1);
    EXPECT_EQ(glass->alerts.size(), 1u);
}

TEST(gxmWindowGlass, AnExternalDisplayThatFailsToOpenIsNotOn) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    ExternalDisplayDevice* program = rig.video->devices[0];
    program->activateResult = -1;
    rig.doc->SetAspectRatioType(z4CC("vga."));
    EXPECT_TRUE(glass->HandleCommand("cmd_chgdisplay_7"));
    EXPECT_EQ(program->activated, std::vector<unsigned>{7});
    EXPECT_EQ(glass->ExternalDisplay(), 0u);
    // The canvas may change, and the menu ticks "off", not the display.
    EXPECT_TRUE(glass->HandleCommand("cmd_aspect_ratio_NTSC"));
    EXPECT_EQ(rig.doc->AspectRatioType(), z4CC("ntsc"));
    EXPECT_TRUE(glass->alerts.empty());
    zRecord menu = rig.Menu("menu_ExternalDisplay", nullptr);
    eMenuRecord items(menu);
    ASSERT_GE(items.ItemCount(), 2);
    EXPECT_TRUE(items.Item_Checked(0)) << items.Item_Title(0);
    EXPECT_FALSE(items.Item_Checked(1)) << items.Item_Title(1);
}

TEST(gxmWindowGlass, TheAutomaticCanvasIsTheLargestPresetOfTheOutputs) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    // The presets come from the application's preset store, started as the application starts it.
    gxEncoderPresets::Startup(nullptr);
    auto* presets = gxEncoderPresets::Default();
    ASSERT_NE(presets, nullptr);
    presets->SetBeamFunctions(&rig.app);
    presets->SetFileNames("", "encoder_presets.xml");
    presets->SetAppInfo(zRecord());
    eResources resources;
    resources.SetBasePaths(kAppResources.c_str(), kAppResources.c_str());
    ASSERT_EQ(presets->LoadEncoderFromResources(&resources, false), 0);
    zRecord outputs;
    for (const char* preset : {"720p 30 fps", "1080p 30 fps"}) {
        auto* output = new zRecord;
        moOutputAccessor(output).SetPresetName(preset);
        outputs.AddChild(output);
    }
    rig.doc->SetUserAdvancedOutputSettings(outputs);
    int width = 0, height = 0;
    glass->getAutoAspectRatioDimensions(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // An unknown preset counts for nothing.
    zRecord few;
    for (const char* preset : {"no such preset", "720p 30 fps"}) {
        auto* output = new zRecord;
        moOutputAccessor(output).SetPresetName(preset);
        few.AddChild(output);
    }
    rig.doc->SetUserAdvancedOutputSettings(few);
    glass->getAutoAspectRatioDimensions(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    gxEncoderPresets::Shutdown();
}

TEST(gxmWindowGlass, MonitorCommandsMuteTheOtherMonitorFirst) {
    const struct Case {
        const char* command;
        bool programMonitor, previewMonitor;
    } cases[] = {
        {"cmd_gxm_master_out_mute_0", false, true},
        {"cmd_gxm_master_out_mute_1", true, false},
        {"cmd_gxm_preview_out_mute_1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        TestMainGlass* glass = rig.Open();
        // Both monitors on before the command.
        glass->handle_mute_speaker_command(false);
        glass->handle_mute_preview_speaker_command(false);
        EXPECT_TRUE(glass->HandleCommand(c.command));
        EXPECT_EQ(rig.View("gxm_master_audio_out_mute")->AsBool(gxmWindowGlass::kValue, false),
                  c.programMonitor);
        EXPECT_EQ(rig.View("gxm_preview_audio_out_mute")->AsBool(gxmWindowGlass::kValue, false),
                  c.previewMonitor);
        EXPECT_EQ(rig.doc->GetSpeakerMute(), !c.programMonitor);
        EXPECT_EQ(rig.State().IsMasterAudioMonitorOn(!c.programMonitor), c.programMonitor);
    }
    // The master mute follows its checkbox.
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.View("gxm_master_audio_mute")->SetBool(gxmWindowGlass::kValue, true);
    EXPECT_TRUE(glass->HandleCommand("cmd_gxm_master_mute"));
    EXPECT_TRUE(rig.doc->GetMasterMute());
}

TEST(gxmWindowGlass, CommandsChangeTheDocumentAndThePanelState) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.doc->SetDirty(false);
    const bool stats = rig.Visible("gxm_stats_container");
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_stats"));
    EXPECT_EQ(rig.Visible("gxm_stats_container"), !stats);
    EXPECT_TRUE(rig.doc->IsDirty());
    EXPECT_TRUE(glass->HandleCommand("cmd_set_document_not_dirty"));
    EXPECT_FALSE(rig.doc->IsDirty());

    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_gxmshot"));
    EXPECT_TRUE(rig.State().IsShotListHidden(false));
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_preview"));
    EXPECT_FALSE(rig.State().IsPreviewShown(true));
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_master_audio"));
    EXPECT_EQ(rig.State().IsMasterAudioShown(false), rig.Visible("gxm_master_audio_group"));

    const bool flip = rig.doc->FlipFlop_IsOn();
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_flipflop"));
    EXPECT_EQ(rig.doc->FlipFlop_IsOn(), !flip);
    const bool autoLive = rig.doc->AutoLive_IsOn();
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_autolive"));
    EXPECT_EQ(rig.doc->AutoLive_IsOn(), !autoLive);

    rig.doc->SetDirty(false);
    EXPECT_TRUE(glass->HandleCommand("cmd_main_go_fast"));
    EXPECT_EQ(rig.doc->GetDurationMicro(-1), gxDocument::DurationForName("fast"));
    EXPECT_TRUE(rig.doc->IsDirty());

    // Layer windows by master layer.
    for (const char* command : {"cmd_open_text_layer", "cmd_open_fore_layer", "cmd_open_norm_layer",
                                "cmd_open_back_layer", "cmd_open_audio_layer", "cmd_new_layer_window"})
        EXPECT_TRUE(glass->HandleCommand(command)) << command;
    EXPECT_EQ(glass->layerWindows, (std::vector<unsigned>{z4CC("mst0"), z4CC("mst1"), z4CC("mst2"),
                                                          z4CC("mst3"), z4CC("mst4"), z4CC("mst0")}));

    // What the window takes and what it passes on.
    const struct Case {
        const char* command;
        bool handled;
    } cases[] = {
        {"cmd_undo", true},
        {"cmd_switch_3", true},
        {"cmd_key_stroke_team_ab", true},
        {"cmd_key_stroke_alt_team_", true},
        {"cmd_win_dflt_button", false},
        {"cmd_switch_2_go", false},
        {"cmd_broadcast_toggle", false},
        {"cmd_open_broadcast_settings", false},
        {"cmd_unknown", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glass->HandleCommand(c.command), c.handled) << c.command;
}

TEST(gxmWindowGlass, AnAdvertGoesOnlyToEnabledVideoServiceOutputs) {
    const struct Case {
        const char* what;
        const char* branding;
        bool enabled, adEnabled;
        bool buttonShown, sent;
    } cases[] = {
        {"no outputs", nullptr, false, false, false, false},
        {"a disabled video-service output", "vidmoor", false, true, false, false},
        {"another service", "other", true, true, false, false},
        {"an enabled video-service output", "vidmoor", true, true, true, true},
        {"adverts off", "vidmoor", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (c.branding) {
            zRecord outputs;
            auto* output = new zRecord;
            moOutputAccessor accessor(output);
            accessor.SetOutputBranding(c.branding);
            accessor.SetOutputEnabled(c.enabled);
            accessor.SetOutputUniqueID(3);
            output->SetBool("vm_end_v1_ad_enabled", c.adEnabled);
            outputs.AddChild(output);
            rig.doc->SetAdvancedOutputSettings(outputs);
        }
        TestMainGlass* glass = rig.Open();
        EXPECT_EQ(rig.Visible("insert_advert_button"), c.buttonShown);
        EXPECT_TRUE(glass->HandleCommand("cmd_insert_advert"));
        EXPECT_EQ(glass->AdvertButtonDeadline() != 0, c.sent);
        EXPECT_EQ(rig.View("insert_advert_button")->IsGhosted(false), c.sent);
    }
}

// ---- menus

TEST(gxmWindowGlass, TheSpeedMenuChecksTheDocumentsDuration) {
    const struct Case {
        long long duration;
        int checked;
    } cases[] = {{1000000, 2}, {200000, 4}, {5000000, 0}, {3000000, 1},
                 {3000001, 0}, {166666, 4}, {250000, 3}};
    Rig rig;
    rig.Open();
    for (const Case& c : cases) {
        rig.doc->SetDurationMicro(c.duration);
        const zRecord menu = rig.Menu("menu_SwitchTransitionSpeed", nullptr, {"a", "b", "c", "d", "e"});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(eMenuRecord(const_cast<zRecord&>(menu)).Item_Checked(i), i == c.checked)
                << c.duration << " item " << i;
    }
}

TEST(gxmWindowGlass, ItemsAreCheckedAndDimmedByTheDocumentAndThePanels) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    auto checked = [&](const char* command) {
        zRecord menu = rig.Menu(nullptr, command);
        return eMenuRecord(menu).IsChecked();
    };
    auto dimmed = [&](const char* command) {
        zRecord menu;
        eMenuRecord(menu).SetDimmed(true);
        glass->Menu_RebuildItem(menu, nullptr, command);
        return eMenuRecord(menu).IsDimmed();
    };
    rig.doc->SetAspectRatioType(z4CC("pl19"));
    EXPECT_TRUE(checked("cmd_aspect_ratio_PAL_169"));
    EXPECT_FALSE(checked("cmd_aspect_ratio_PAL"));
    EXPECT_FALSE(checked("cmd_aspect_ratio_auto"));
    rig.doc->SetAspectRatioType(z4CC("AutC"));
    zRecord autoItem = rig.Menu(nullptr, "CMD_ASPECT_RATIO_AUTO");
    EXPECT_TRUE(eMenuRecord(autoItem).IsChecked());
    EXPECT_NE(std::string(eMenuRecord(autoItem).Title()).find("(1280x720)"), std::string::npos);
    rig.doc->SetAspectRatioType(z4CC("CUST"));
    EXPECT_TRUE(checked("cmd_aspect_ratio_custom"));

    EXPECT_EQ(checked("cmd_toggle_flipflop"), rig.doc->FlipFlop_IsOn());
    glass->HandleCommand("cmd_toggle_flipflop");
    EXPECT_EQ(checked("cmd_toggle_flipflop"), rig.doc->FlipFlop_IsOn());
    for (const char* command : {"cmd_toggle_stats", "cmd_toggle_master_audio", "cmd_toggle_gxmshot",
                                "cmd_toggle_preview", "cmd_toggle_layer_helpers"}) {
        const bool before = checked(command);
        glass->HandleCommand(command);
        EXPECT_NE(checked(command), before) << command;
    }
    for (const char* command :
         {"cmd_save", "cmd_chgdev_4", "cmd_main_go_slow", "cmd_switch_go", "cmd_import"})
        EXPECT_FALSE(dimmed(command)) << command;

    // The social feed needs a valid credential.
    zRecord social;
    social.SetBool("use_twitter", true);
    auto* twitter = new zRecord;
    twitter->SetCString(zRecord::kXMLTagID, "twitter_setting");
    twitter->SetBool("is_valid_credential", false);
    social.AddChild(twitter);
    rig.doc->SetSocialMediaSettings(social);
    EXPECT_TRUE(dimmed("cmd_sns_message_feed"));
    social.Child(0)->SetBool("is_valid_credential", true);
    rig.doc->SetSocialMediaSettings(social);
    EXPECT_FALSE(dimmed("cmd_sns_message_feed"));

    // The video service's pages wait for live event ids.
    const char* pages[] = {"cmd_open_webpage_for_active_broadcast", "cmd_open_webpage_for_control_room",
                           "cmd_open_webpage_for_vod_last_broadcast"};
    const bool expected[3][3] = {{true, true, true}, {false, false, true}, {false, false, false}};
    for (int step = 0; step < 3; ++step) {
        if (step > 0) rig.doc->UpdateVidmoorLiveEventIDs(step == 1 ? "first" : "second");
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(dimmed(pages[p]), expected[step][p]) << pages[p] << " after " << step << " ids";
    }
}

TEST(gxmWindowGlass, DeviceAndDisplayMenusListWhatIsThere) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    zRecord devices = rig.Menu("configure_dev", nullptr, {"stale"});
    EXPECT_EQ(Titles(devices), std::vector<std::string>{"none_available"});
    EXPECT_TRUE(eMenuRecord(devices).Item_Dimmed(0));

    zRecord displays = rig.Menu("menu_ExternalDisplay", nullptr, {"stale"});
    EXPECT_EQ(Titles(displays), (std::vector<std::string>{"off", "Projector"}));
    EXPECT_TRUE(eMenuRecord(displays).Item_Checked(0));
    EXPECT_FALSE(eMenuRecord(displays).Item_Checked(1));
    EXPECT_STREQ(eMenuRecord(displays).Item_Command(1), "cmd_chgdisplay_7");

    ExternalDisplayDevice* program = rig.video->devices[0];
    EXPECT_TRUE(glass->HandleCommand(eMenuRecord(displays).Item_Command(1)));
    EXPECT_EQ(program->activated, std::vector<unsigned>{7});
    zRecord shown = rig.Menu("menu_ExternalDisplay", nullptr);
    EXPECT_FALSE(eMenuRecord(shown).Item_Checked(0));
    EXPECT_TRUE(eMenuRecord(shown).Item_Checked(1));
    EXPECT_TRUE(glass->HandleCommand("cmd_deactive_external"));
    EXPECT_EQ(program->disabled, 1);
    EXPECT_EQ(glass->ExternalDisplay(), 0u);

    // Shown on a screen that then goes: the menu finds it off, with nothing left to choose.
    EXPECT_TRUE(glass->HandleCommand("cmd_chgdisplay_7"));
    program->displays.clear();
    zRecord gone = rig.Menu("menu_ExternalDisplay", nullptr);
    EXPECT_EQ(Titles(gone), std::vector<std::string>{"none_available"});
    EXPECT_EQ(glass->ExternalDisplay(), 0u);
    EXPECT_EQ(program->disabled, 2);
}

// What the window lists in the device menu: the capture devices whose renderer offers a configuration,
// by name and asset id; the item runs the device's configuration.
TEST(gxmWindowGlass, TheDeviceMenuListsTheCaptureDevicesThatOfferAConfiguration) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    bAssetManager* assets = rig.doc->AssetManager();
    auto add = [&](const char* type, const char* url, const char* name) {
        int asset = 0;
        EXPECT_EQ(assets->AddAsset(assets_test::Describe(type, url, name), &asset, nullptr, false), 0) << url;
        return asset;
    };
    const int plain = add("capture", "plain:cam", "Desk Camera");
    const int first = add("capture", "configurable:cam1", "Studio Camera");
    add("file", "configurable:clip", "A Clip"); // a media file is no capture device
    const int second = add("capture", "configurable:cam2", "Stage Camera");
    ASSERT_NE(plain, 0);

    zRecord devices = rig.Menu("configure_dev", nullptr, {"stale"});
    EXPECT_EQ(Titles(devices), (std::vector<std::string>{"Studio Camera", "Stage Camera"}));
    eMenuRecord items(devices);
    EXPECT_FALSE(items.IsDimmed());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(items.Item_Checked(i));
        EXPECT_FALSE(items.Item_Dimmed(i));
    }
    EXPECT_EQ(std::string(items.Item_Command(0)), "cmd_chgdev_" + std::to_string(first));
    EXPECT_EQ(std::string(items.Item_Command(1)), "cmd_chgdev_" + std::to_string(second));

    rig.mold->log.clear();
    EXPECT_TRUE(glass->HandleCommand(items.Item_Command(1)));
    EXPECT_EQ(rig.mold->log.joined("configure:"), "configure:configurable:cam2");
}

// While a window-modal dialog is open, the window's own menu bar, rebuilt as the framework rebuilds it
// before it shows, offers nothing but minimizing the window; once the dialog is answered, the items
// come back.
TEST(gxmWindowGlass, AnOpenDialogLeavesOnlyMinimizeInTheMenuBar) {
    Rig rig;
    rig.wm->platformWindows = true;
    TestMainGlass* glass = rig.Open();
    ASSERT_EQ(rig.store.Load((kAppResources / "halvane_menus.xml").c_str(), nullptr), 0);
    zRecord bar;
    ASSERT_EQ(rig.store.GetDNA("/app/menus/*[@name='main_menubar']", bar), 0);
    rig.sash->MenuBar_Set(bar);
    rig.doc->SetDurationMicro(1000000);

    struct Item {
        std::string command;
        bool dimmed, checked;
    };
    auto walk = [&]() {
        rig.window->Menu_Rebuild(0);
        std::vector<Item> items;
        std::function<void(const zRecord&)> visit = [&](const zRecord& r) {
            for (const zRecord* child : r.ChildList()) {
                eMenuRecord item(const_cast<zRecord&>(*child));
                items.push_back({item.Command(""), item.IsDimmed(), item.IsChecked()});
                visit(*child);
            }
        };
        visit(rig.sash->MenuBar_Get());
        return items;
    };
    auto find = [](const std::vector<Item>& items, const char* command) {
        for (const Item& item : items)
            if (item.command == command) return item;
        ADD_FAILURE() << "no item " << command;
        return Item{};
    };

    eDialog* dialog = rig.sash->Dialog_Borrow(glass);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(glass->AnyWindowDialogsActive());
    const std::vector<Item> during = walk();
    ASSERT_GT(during.size(), 20u);
    int undimmed = 0;
    for (const Item& item : during)
        if (!item.dimmed) {
            ++undimmed;
            EXPECT_EQ(item.command, "cmd_window_minimize");
        }
    EXPECT_EQ(undimmed, 1);
    // Nothing else is brought up to date: the speed menu keeps its checks as they were.
    EXPECT_FALSE(find(during, "cmd_main_go_normal").checked);

    rig.sash->Dialog_Return(dialog);
    ASSERT_FALSE(glass->AnyWindowDialogsActive());
    const std::vector<Item> after = walk();
    for (const char* command : {"cmd_save", "cmd_import", "cmd_window_minimize", "cmd_window_zoom"})
        EXPECT_FALSE(find(after, command).dimmed) << command;
    EXPECT_TRUE(find(after, "cmd_main_go_normal").checked);
}

// ---- transition buttons

TEST(gxmWindowGlass, ANewDocumentGetsEveryTransitionInThreePopups) {
    Rig rig;
    const std::string cut = rig.Transition("cut.tr");
    const std::string mix = rig.Transition("mix.tr");
    const std::string wipe = rig.Transition("wipe.tr");
    TestMainGlass* glass = rig.Open();
    gxmState state = rig.State();
    gxmState::Transition transition;
    ASSERT_EQ(state.GetTransition(transition), 0);
    EXPECT_EQ(transition.Selected(-1), 1);
    for (int popup = 0; popup < 3; ++popup) {
        zRecord menu;
        ASSERT_EQ(transition.Popup_GetMenu(popup, menu), 0);
        // The document's own cut and smooth mix come first.
        EXPECT_EQ(Titles(menu),
                  (std::vector<std::string>{"transition_Cut", "transition_Smooth", "cut.tr", "mix.tr",
                                            "wipe.tr", "---", "transition_menu_edit"}))
            << popup;
        EXPECT_STREQ(menu.Child(2)->AsCString(gxmWindowGlass::kUniqueID, ""), cut.c_str());
        EXPECT_STREQ(menu.Child(6)->AsCString(z4CC("cmd."), ""), "cmd_transition_menu_edit");
        EXPECT_TRUE(menu.Child(6)->AsBool(gxmWindowGlass::kMenuCommandFlag, false));
        EXPECT_EQ(transition.Popup_ItemSelected(popup), popup);
    }
    // The buttons show their choices; button 1 is the selected one.
    auto* second = static_cast<PopupView*>(rig.View("trans_pop_1"));
    EXPECT_EQ(second->items.ChildCount(), 7);
    EXPECT_STREQ(second->AsCString(gxmWindowGlass::kTitle, ""), "transition_Smooth");
    EXPECT_TRUE(second->AsBool(gxmWindowGlass::kValue, false));
    EXPECT_FALSE(rig.View("trans_pop_0")->AsBool(gxmWindowGlass::kValue, true));

    // The Switcher menu checks the item of the selected button, whose transition Go uses.
    const auto checkedItems = [&] {
        std::vector<bool> checked;
        for (const char* command : {"cmd_switch_1", "cmd_switch_2"}) {
            zRecord item = rig.Menu(nullptr, command);
            checked.push_back(eMenuRecord(item).IsChecked());
        }
        return checked;
    };
    EXPECT_EQ(checkedItems(), (std::vector<bool>{false, true}));

    // Switching buttons makes the other choice the document's transition.
    EXPECT_TRUE(glass->HandleCommand("cmd_switch_1"));
    zString current;
    rig.doc->GetTransition(current, "");
    EXPECT_STREQ(current.Str(), "-- CUT --");
    EXPECT_TRUE(rig.View("trans_pop_0")->AsBool(gxmWindowGlass::kValue, false));
    EXPECT_FALSE(rig.View("trans_pop_1")->AsBool(gxmWindowGlass::kValue, true));
    EXPECT_EQ(checkedItems(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(glass->HandleCommand("cmd_switch_2"));
    rig.doc->GetTransition(current, "");
    EXPECT_STREQ(current.Str(), "-- SMOOTH --");
    EXPECT_EQ(checkedItems(), (std::vector<bool>{false, true}));
    (void)mix;
    (void)wipe;
}

TEST(gxmWindowGlass, StoredMenusDropGoneTransitionsAndAppendNewOnes) {
    auto item = [](const char* title, const char* uniqueID) {
        auto* r = new zRecord;
        eMenuRecord(*r).SetTitle(title);
        if (uniqueID) r->SetCString(gxmWindowGlass::kUniqueID, uniqueID);
        return r;
    };
    zRecord stored;
    for (auto* r :
         {item("a", "A"), item("gone", "G"), item("b", "B"), item("---", nullptr), item("edit", nullptr)})
        stored.AddChild(r);
    zRecord fresh;
    for (auto* r :
         {item("b", "B"), item("a", "A"), item("new", "N"), item("---", nullptr), item("edit", nullptr)})
        fresh.AddChild(r);
    gxmWindowGlass::transition_check_and_add(fresh, stored);
    EXPECT_EQ(Titles(stored), (std::vector<std::string>{"a", "b", "---", "edit", "new"}));
    // Unique ids compare exactly.
    zRecord other;
    other.AddChild(item("x", "b"));
    gxmWindowGlass::transition_check_and_add(fresh, other);
    EXPECT_EQ(Titles(other), (std::vector<std::string>{"b", "a", "new"}));
}

TEST(gxmWindowGlass, AChosenItemBeyondTheMenuShowsItemZeroOrFive) {
    const struct Case {
        int transitions;
        int chosen, shown;
    } cases[] = {
        // With the document's own two transitions, the separator and the editor item.
        {0, 9, 0},
        {4, 9, 5},
        {0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transitions) + " transitions, item " + std::to_string(c.chosen));
        Rig rig;
        for (int i = 0; i < c.transitions; ++i)
            rig.Transition(("t" + std::to_string(i) + ".tr").c_str());
        TestMainGlass* glass = rig.Open();
        gxmState state = rig.State();
        gxmState::Transition transition;
        ASSERT_EQ(state.GetTransition(transition), 0);
        transition.Popup_SetItemSelected(0, c.chosen);
        glass->DataToScreen();
        EXPECT_EQ(rig.View("trans_pop_0")->AsInt32(gxmWindowGlass::kSelection, -1), c.shown);
        EXPECT_EQ(rig.View("trans_pop_0")->AsInt32(gxmWindowGlass::kPreviousSelection, -1), c.shown);
        EXPECT_EQ(transition.Popup_ItemSelected(0), c.shown);
    }
}

TEST(gxmWindowGlass, AReopenedDocumentComesBackWithItsChosenButtonAndTransition) {
    char tmpl[] = "/tmp/gxmwindowglass_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path path = fs::path(tmpl) / "buttons.hlvd";
    // The transitions the program adds to every document it opens, under the same ids each time.
    const auto add_transitions = [](Rig& rig) {
        for (const char* name : {"cut.tr", "mix.tr", "wipe.tr"}) {
            int asset = 0;
            const std::string uid = std::string("tr-") + name;
            EXPECT_EQ(
                rig.doc->AssetManager()->AddAsset(
                    assets_test::Describe("transition", name, name, uid.c_str()), &asset, nullptr, false),
                0);
        }
    };
    {
        Rig rig;
        add_transitions(rig);
        TestMainGlass* glass = rig.Open();
        // The operator chooses wipe.tr (after the document's own two, cut.tr and mix.tr) on button 0.
        eView* popup = rig.View("trans_pop_0");
        rig.sash->LockWrite();
        popup->SetInt32(gxmWindowGlass::kSelection, 4, 2);
        popup->SetBool(gxmWindowGlass::kValue, true, 2);
        rig.sash->UnlockWrite();
        EXPECT_TRUE(glass->handle_TransitionPopup(popup->RecordID(), nullptr));
        ASSERT_EQ(rig.doc->SaveAs(path.c_str()), 0);
    }
    Rig rig;
    ASSERT_EQ(rig.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
    add_transitions(rig);
    rig.doc->SetDirty(false);
    rig.Open();
    EXPECT_FALSE(rig.doc->IsDirty()) << "restoring what the file says changes nothing to save";
    gxmState state = rig.State();
    gxmState::Transition transition;
    ASSERT_EQ(state.GetTransition(transition), 0);
    EXPECT_EQ(transition.Selected(-1), 0);
    EXPECT_EQ(transition.Popup_ItemSelected(0), 4);
    EXPECT_EQ(transition.Popup_ItemSelected(1), 1) << "an untouched popup keeps its own choice";
    zString current;
    rig.doc->GetTransition(current, "");
    EXPECT_STREQ(current.Str(), "tr-wipe.tr");
    EXPECT_TRUE(rig.View("trans_pop_0")->AsBool(gxmWindowGlass::kValue, false));
    EXPECT_FALSE(rig.View("trans_pop_1")->AsBool(gxmWindowGlass::kValue, true));
    EXPECT_STREQ(rig.View("trans_pop_0")->AsCString(gxmWindowGlass::kTitle, ""), "wipe.tr");
    fs::remove_all(tmpl);
}

TEST(gxmWindowGlass, ChoosingInAPopupSelectsItsTransitionOrOpensTheEditor) {
    Rig rig;
    rig.Transition("cut.tr");
    const std::string mix = rig.Transition("mix.tr");
    TestMainGlass* glass = rig.Open();
    rig.doc->SetDirty(false);
    eView* popup = rig.View("trans_pop_0");
    const int id = popup->RecordID();
    // The operator chooses mix.tr (after the document's own two and cut.tr) on button 0 and presses it.
    rig.sash->LockWrite();
    popup->SetInt32(gxmWindowGlass::kSelection, 3, 2);
    popup->SetBool(gxmWindowGlass::kValue, true, 2);
    rig.sash->UnlockWrite();
    EXPECT_TRUE(glass->handle_TransitionPopup(id, nullptr));
    zString current;
    rig.doc->GetTransition(current, "");
    EXPECT_EQ(std::string(current.Str()), mix);
    EXPECT_STREQ(popup->AsCString(gxmWindowGlass::kTitle, ""), "mix.tr");
    EXPECT_TRUE(rig.doc->IsDirty());

    // The editor item (chosen as the pop-up reports it: its index and command)
    // opens the transition window on the chosen transition, without a change
    // to the document; the button keeps showing and using that transition.
    rig.doc->SetDirty(false);
    rig.sash->LockWrite();
    popup->SetInt32(gxmWindowGlass::kSelection, 6, 2);
    popup->SetCString(z4CC("sbcm"), "cmd_transition_menu_edit", 2);
    popup->SetCString(z4CC("cmd."), "cmd_transition_menu_edit", 2);
    rig.sash->UnlockWrite();
    EXPECT_TRUE(glass->handle_TransitionPopup(id, nullptr));
    EXPECT_EQ(glass->transitionWindows, std::vector<int>{rig.AssetOf(mix)});
    EXPECT_FALSE(popup->ExistsID(z4CC("cmd.")));
    EXPECT_FALSE(popup->ExistsID(z4CC("sbcm")));
    EXPECT_FALSE(rig.doc->IsDirty());
    rig.doc->GetTransition(current, "");
    EXPECT_EQ(std::string(current.Str()), mix);
    EXPECT_EQ(popup->AsInt32(gxmWindowGlass::kSelection, -1), 3);
    EXPECT_STREQ(popup->AsCString(gxmWindowGlass::kTitle, ""), "mix.tr");
    gxmState after = rig.State();
    gxmState::Transition kept;
    ASSERT_EQ(after.GetTransition(kept), 0);
    EXPECT_EQ(kept.Popup_ItemSelected(0), 3);
    // A change of a view that is no transition button is taken and ignored.
    EXPECT_TRUE(glass->handle_TransitionPopup(rig.View("wb_preview")->RecordID(), nullptr));
}

TEST(gxmWindowGlass, FlipFlopPutsTheLiveShotsBackAndTheProgramTakesThePreviewVolume) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    bAssetManager& assets = *rig.doc->AssetManager();
    bTheaterShow& live = *rig.doc->LiveShow();
    // A blank shot for each layer; one shot live on the normal layer.
    std::map<gx_master_layer, int> blanks;
    for (gx_master_layer layer : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                                  kgxMasterLayerUnderlay, kgxMasterLayerAudio}) {
        const auto showLayer = static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(layer));
        int shot = 0, asset = 0;
        ASSERT_EQ(bShotUtils::CreateBlankShot(assets, live, &shot, &asset, 0, &showLayer, true, false), 0);
        blanks[layer] = assets.FindBlankShotForMasterLayer(showLayer);
    }
    int shotID = 0, shotAsset = 0;
    const auto normal = kBeMasterLayerNormal;
    ASSERT_EQ(bShotUtils::CreateBlankShot(assets, live, &shotID, &shotAsset, 0, &normal, false, false), 0);
    rig.basket->Actions()->SendShotToLayer(shotAsset, kgxMasterLayerNormal);
    rig.basket->Actions()->Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    ASSERT_EQ(live.OriginalShotIDOnLayer(kBeMasterLayerNormal), shotID);

    rig.doc->SetFlipFlop(true);
    // Both sliders shown: the program takes the preview's level.
    glass->toggle_master_audio(1, true);
    glass->toggle_preview(1, true);
    rig.View("gxm_preview_audio_slider")->SetFloat(gxmWindowGlass::kDecibels, -6.0f);
    EXPECT_TRUE(glass->HandleCommand("cmd_switch_go"));
    EXPECT_EQ(rig.doc->GetShotOnLayer(kgxMasterLayerNormal, -1), shotAsset);
    EXPECT_EQ(rig.doc->GetShotOnLayer(kgxMasterLayerOverlay, -1), blanks[kgxMasterLayerOverlay]);
    EXPECT_EQ(rig.doc->GetShotOnLayer(kgxMasterLayerTitle, -1), blanks[kgxMasterLayerTitle]);
    EXPECT_EQ(rig.View("gxm_master_audio_slider")->AsFloat(gxmWindowGlass::kDecibels, 0.0f), -6.0f);
    auto* decibels = new bDecibelConverter;
    EXPECT_FLOAT_EQ(rig.doc->GetVolume(), decibels->DecibelToLinear(-6.0f));
    decibels->Release();
}

// ---- messages

TEST(gxmWindowGlass, TheQueueMeterShowsTheLongestQueueAndForgetsSilentOutputs) {
    const struct Case {
        double seconds;
        bool broadcasting, starting, reconnecting;
        int level;
    } cases[] = {
        {7.0, true, false, false, 5},  {6.0, true, false, false, 4}, {5.5, true, false, false, 4},
        {4.5, true, false, false, 3},  {3.5, true, false, false, 2}, {2.33, true, false, false, 1},
        {2.0, true, false, false, 0},  {1.0, true, true, true, 5},   {1.0, true, false, true, 0},
        {0.0, false, false, false, 6}, {9.0, false, false, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gxmWindowGlass::QueueMeterLevel(c.seconds, c.broadcasting, c.starting, c.reconnecting),
                  c.level)
            << c.seconds << (c.broadcasting ? " broadcasting" : "")
            << (c.reconnecting ? " reconnecting" : "");

    Rig rig;
    TestMainGlass* glass = rig.Open();
    auto report = [&](int output, double seconds) {
        zRecord message;
        message.SetInt32("outputUniqueID", output);
        message.SetDouble("queueSeconds", seconds);
        EXPECT_FALSE(glass->handle_Default(z4CC("Msta"), &message, nullptr, nullptr))
            << "the output controls hear it too";
    };
    report(1, 3.5);
    report(2, 7.0);
    EXPECT_EQ(rig.View("bandwidth")->AsInt32(gxmWindowGlass::kValue, -1), 6) << "nothing is broadcasting";
    glass->clock += 1500000;
    glass->updateQueueMeter();
    EXPECT_NEAR(glass->QueuedSeconds(2), 7.0 / 3.0, 1e-9);
    EXPECT_NEAR(glass->QueuedSeconds(1), 3.5 / 3.0, 1e-9);
    report(1, 3.5);
    glass->updateQueueMeter();
    EXPECT_DOUBLE_EQ(glass->QueuedSeconds(1), 3.5) << "a fresh report is kept";
    // A started output begins again from nothing.
    zRecord started;
    started.SetInt32(gxmWindowGlass::kUniqueID, 1);
    EXPECT_FALSE(glass->handle_Default(z4CC("gxOs"), &started, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(glass->QueuedSeconds(1), 0.0);
    // Posted to the window, a start reaches the window before the output controls take it.
    report(1, 3.5);
    zRecord posted;
    posted.SetInt32(gxmWindowGlass::kUniqueID, 1);
    posted.SetUInt32(moOutputAccessor::kUniqueIDName, 1);
    // The answer of the first start asked for the output, which came after it went to wait.
    glass->ExportGlass()->addOutputToReconnectList(1);
    posted.SetUInt32(gxActions::kStartSerialName, 1);
    rig.sash->handle_Default(z4CC("gxOs"), &posted, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(glass->QueuedSeconds(1), 0.0) << "the window forgot the old queue";
    EXPECT_FALSE(glass->ExportGlass()->isOutputInReconnectList(1)) << "the output controls took the start";

    // A broadcast that stops (the server dropped it with a long queue) leaves
    // the meter at once, not a second later: the window forgets its queue and
    // the meter shows empty.
    report(1, 9.0);
    rig.View("bandwidth")->SetInt32(gxmWindowGlass::kValue, 5);
    zRecord stopped;
    stopped.SetInt32(gxmWindowGlass::kUniqueID, 1);
    stopped.SetUInt32(moOutputAccessor::kUniqueIDName, 1);
    rig.sash->handle_Default(z4CC("gxO-"), &stopped, nullptr, nullptr);
    EXPECT_LT(glass->QueuedSeconds(1), 0.0) << "the stopped output's queue is still counted";
    EXPECT_EQ(rig.View("bandwidth")->AsInt32(gxmWindowGlass::kValue, -1), 6) << "the meter after the stop";
}

TEST(gxmWindowGlass, ClosingADirtyDocumentAsksAndSavesBeforeItCloses) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.doc->SetDirty(true);
    glass->State_CloseRequest();
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0], "app_ask_close_dirty|app_ask_close_dirty_detail");
    // "Save": the document has no place yet, so the save panel opens.
    glass->WindowModalAlert_Response(z4CC("clos"), 1, false);
    EXPECT_TRUE(glass->CloseAfterSave());
    rig.wm->Drain();
    ASSERT_EQ(glass->panels.size(), 1u);
    EXPECT_EQ(glass->panels[0], std::to_string(gxmWindowGlass::kSavePanel) + " save MyDocument.hlvd");
    // A cancelled panel cancels the close.
    zRecord cancelled;
    eFilePanelRecord::SetType(cancelled, eFilePanelRecord::kCancel);
    EXPECT_TRUE(glass->handle_Default(gxmWindowGlass::kSavePanel, &cancelled, nullptr, nullptr));
    EXPECT_FALSE(glass->CloseAfterSave());
    EXPECT_TRUE(rig.doc->IsDirty());
}

TEST(gxmWindowGlass, AClosingWindowTakesTheFilesNewPlaceBeforeItAsks) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    // Clean: closes at once, having looked where the file is.
    glass->State_CloseRequest();
    EXPECT_EQ(rig.app.locationSyncs, 1);
    EXPECT_TRUE(glass->alerts.empty());
    // Dirty, its file moved meanwhile: the question comes with the document at its new place.
    rig.app.movedTo = "/shows/moved.hlvd";
    rig.doc->SetDirty(true);
    glass->State_CloseRequest();
    EXPECT_EQ(rig.app.locationSyncs, 2);
    ASSERT_EQ(glass->alerts.size(), 1u);
    zString path;
    rig.doc->Filename(path);
    EXPECT_STREQ(path.Str(), "/shows/moved.hlvd");
}

TEST(gxmWindowGlass, TheSavePanelsAnswerSavesOrAsksBeforeReplacing) {
    char tmpl[] = "/tmp/gxmwindowglass_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.doc->SetDirty(true);
    // A new file: the extension is added and the document is written there.
    zRecord answer;
    eFilePanelRecord::SetType(answer, eFilePanelRecord::kSave);
    eFilePanelRecord::AppendFile(answer, (dir / "show").c_str());
    EXPECT_TRUE(glass->handle_Default(gxmWindowGlass::kSavePanel, &answer, nullptr, nullptr));
    EXPECT_STREQ(glass->SaveAsPath(), (dir / "show.hlvd").c_str());
    EXPECT_TRUE(fs::exists(dir / "show.hlvd"));
    EXPECT_TRUE(glass->alerts.empty());
    // An existing file: the operator is asked, and cancelling keeps the file as it was.
    std::ofstream(dir / "old.hlvd") << "keep";
    zRecord existing;
    eFilePanelRecord::SetType(existing, eFilePanelRecord::kSave);
    eFilePanelRecord::AppendFile(existing, (dir / "old.hlvd").c_str());
    glass->SetCloseAfterSave(true);
    EXPECT_TRUE(glass->handle_Default(gxmWindowGlass::kSavePanel, &existing, nullptr, nullptr));
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_NE(glass->alerts[0].find((dir / "old.hlvd").string()), std::string::npos);
    EXPECT_TRUE(glass->CloseAfterSave()) << "waiting for the answer";
    glass->WindowModalAlert_Response(z4CC("gxmO"), 2, false);
    EXPECT_EQ(read_text(dir / "old.hlvd"), "keep");
    EXPECT_FALSE(glass->CloseAfterSave());
    glass->WindowModalAlert_Response(z4CC("gxmO"), 1, false);
    EXPECT_NE(read_text(dir / "old.hlvd"), "keep") << "replaced";
    fs::remove_all(dir);
}

TEST(gxmWindowGlass, DocumentChangesReachTheWindow) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    rig.wm->Drain();
    // A new canvas reaches the shows and the views through the document's notification.
    rig.doc->SetAspectRatioType(z4CC("CUST"));
    rig.doc->SetCustomAspectRatio(1920, 800);
    rig.wm->Drain();
    EXPECT_FLOAT_EQ(rig.doc->LiveShow()->OutputAspectRatio(), 1920.0f / 800.0f);
    EXPECT_FLOAT_EQ(rig.View("gxm_live_vistrel")->AsFloat(eView::kProportional, 0.0f), 1920.0f / 800.0f);
    // The canvas dialog's answer sets a custom size.
    zRecord result;
    result.SetInt32("custom_width", 1024);
    result.SetInt32("custom_height", 576);
    glass->WindowModalCustom_Response(static_cast<int>(gxmWindowGlass::kCanvasSizeDialog), result);
    int width = 0, height = 0;
    ASSERT_TRUE(rig.doc->GetCustomAspectRatio(&width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(rig.doc->AspectRatioType(), z4CC("CUST"));
    // A volume change while the window is not active moves the slider.
    rig.doc->SetVolume(0.5f);
    rig.wm->Drain();
    auto* decibels = new bDecibelConverter;
    EXPECT_FLOAT_EQ(rig.View("gxm_master_audio_slider")->AsFloat(gxmWindowGlass::kDecibels, 99.0f),
                    decibels->LinearToDecibel(0.5f));
    decibels->Release();
}

TEST(gxmWindowGlass, LayerCheckBoxesHideTheLayerTheyNameAndTheDocumentKeepsIt) {
    // The boxes of the window's description, clicked: each names its layer as the bins number them.
    const struct Case {
        const char* box;
        gx_master_layer master;
        int view;
    } cases[] = {
        {"gxm_preview_layer_text", kgxMasterLayerTitle, gxActions::kViewPreview},
        {"gxm_preview_layer_over", kgxMasterLayerOverlay, gxActions::kViewPreview},
        {"gxm_live_layer_normal", kgxMasterLayerNormal, gxActions::kViewLive},
        {"gxm_live_layer_under", kgxMasterLayerUnderlay, gxActions::kViewLive},
        {"gxm_layer_audio", kgxMasterLayerAudio, gxActions::kViewPreview},
        {"gxm_live_layer_text", kgxMasterLayerTitle, gxActions::kViewLive},
    };
    const gx_master_layer kBins[] = {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                                     kgxMasterLayerUnderlay, kgxMasterLayerAudio};
    // With the bins, which hear the click first, and without them: the window itself.
    for (bool withBins : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.box << (withBins ? " with bins" : " without bins"));
            Rig rig;
            rig.Open(std::string(), 4, withBins);
            for (gx_master_layer layer : kBins)
                ASSERT_TRUE(rig.basket->Actions()->GetLayerVisiblity(layer, c.view));
            eView* box = rig.View(c.box);
            ASSERT_NE(box, nullptr);
            rig.sash->LockWrite();
            box->SetBool(gxmWindowGlass::kValue, false);
            box->SetCString(z4CC("cmd."), "cmd_gxm_layer_vis", 1);
            rig.sash->UnlockWrite();
            rig.wm->Drain();
            for (gx_master_layer layer : kBins) {
                EXPECT_EQ(rig.basket->Actions()->GetLayerVisiblity(layer, c.view), layer != c.master)
                    << layer;
                bool kept = true;
                ASSERT_EQ(rig.doc->GetLayerVisibility(layer, &kept), 0);
                EXPECT_EQ(kept, layer != c.master) << layer;
            }
            // The bins' box of that layer follows the document.
            const int bin = static_cast<int>(c.master - kgxMasterLayerTitle);
            const std::string bins = "gxm_master_layer_cb_" + std::to_string(bin);
            if (withBins) EXPECT_FALSE(rig.View(bins.c_str())->AsBool(gxmWindowGlass::kValue, true));
        }
    // A number no box uses names the normal layer.
    Rig rig;
    TestMainGlass* glass = rig.Open();
    eView* button = rig.View("gxm_live_layers");
    button->SetBool(gxmWindowGlass::kValue, false);
    button->SetInt32("layer", 9);
    button->SetInt32("live", 0);
    EXPECT_TRUE(glass->handle_LayerVisibility(button));
    EXPECT_FALSE(rig.basket->Actions()->GetLayerVisiblity(kgxMasterLayerNormal, gxActions::kViewPreview));
    EXPECT_TRUE(rig.basket->Actions()->GetLayerVisiblity(kgxMasterLayerAudio, gxActions::kViewPreview));
}

// A window's toolbar as the window hands it to the sash: the pictures it is given.
class RecordingWindowBar : public eWindowBar_XI, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int EnableByCommand(const char*, bool) override { return -1; }
    int SetImageByCommand(const char* command, const char* image) override {
        images.push_back(std::string(command) + "=" + image);
        return 0;
    }
    int SetImageByName(const char*, const char*) override { return -1; }
    void SelectByCommand(const char*) override {}
    std::vector<std::string> images;
};

TEST(gxmWindowGlass, TheToolbarsPreviewIconFollowsThePreview) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    auto* bar = new RecordingWindowBar;
    rig.sash->SetWindowBar(bar);
    const bool shown = rig.State().IsPreviewShown(true);
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_preview"));
    EXPECT_TRUE(glass->HandleCommand("cmd_toggle_preview"));
    const std::vector<std::string> expected =
        shown ? std::vector<std::string>{"cmd_toggle_preview=preview_off.png",
                                         "cmd_toggle_preview=preview_on.png"}
              : std::vector<std::string>{"cmd_toggle_preview=preview_on.png",
                                         "cmd_toggle_preview=preview_off.png"};
    EXPECT_EQ(bar->images, expected);
    // The sash holds its own reference until it lets the bar go.
    EXPECT_EQ(bar->RefCount(), 2);
    rig.sash->SetWindowBar(nullptr);
    EXPECT_EQ(bar->RefCount(), 1);
    bar->Release();
}

TEST(gxmWindowGlass, AUSBDeviceNameIsShownAsTextNeverAsAFormat) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    gxmWindowGlass::fUSBDevicesDialogIgnore = false;
    EXPECT_TRUE(glass->HandleCommand("cmd_show_usb_out_of_bandwidth_Cam %s%n%x"));
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_NE(glass->alerts[0].find("Cam %s%n%x"), std::string::npos);
    EXPECT_STREQ(gxmWindowGlass::fUSBOutBandwidthDevice.Str(), "Cam %s%n%x");
    // Whatever the answer, the devices window opens on the full bus's device;
    // not warned again once the operator said so.
    glass->WindowModalAlert_Response(z4CC("vUSB"), 1, true);
    EXPECT_STREQ(gxmWindowGlass::fUSBOutBandwidthDevice.Str(), "");
    EXPECT_EQ(rig.app.usbWindows, (std::vector<std::string>{"Cam %s%n%x"}));
    EXPECT_TRUE(glass->HandleCommand("cmd_show_usb_out_of_bandwidth_Cam"));
    EXPECT_EQ(glass->alerts.size(), 1u);
    glass->WindowModalAlert_Response(z4CC("vUSB"), 2, false);
    EXPECT_EQ(rig.app.usbWindows.size(), 1u);
    gxmWindowGlass::fUSBDevicesDialogIgnore = false;
    EXPECT_TRUE(glass->HandleCommand("cmd_show_usb_out_of_bandwidth_Mic"));
    glass->WindowModalAlert_Response(z4CC("vUSB"), 2, false);
    EXPECT_EQ(rig.app.usbWindows, (std::vector<std::string>{"Cam %s%n%x", "Mic"}));
}

// ---- ticker

TEST(gxmWindowGlass, TheTickerBringsTheAdvertButtonBackAfterItsSecond) {
    Rig rig;
    zRecord outputs;
    auto* output = new zRecord;
    moOutputAccessor accessor(output);
    accessor.SetOutputBranding("vidmoor");
    accessor.SetOutputEnabled(true);
    accessor.SetOutputUniqueID(3);
    output->SetBool("vm_end_v1_ad_enabled", true);
    outputs.AddChild(output);
    rig.doc->SetAdvancedOutputSettings(outputs);
    TestMainGlass* glass = rig.Open();
    ASSERT_TRUE(glass->HandleCommand("cmd_insert_advert"));
    const long long deadline = glass->AdvertButtonDeadline();
    ASSERT_NE(deadline, 0);
    glass->Ticker_Tick(deadline - 1);
    EXPECT_TRUE(rig.View("insert_advert_button")->IsGhosted(false));
    glass->Ticker_Tick(deadline + 1);
    EXPECT_FALSE(rig.View("insert_advert_button")->IsGhosted(false));
    EXPECT_EQ(glass->AdvertButtonDeadline(), 0);
}

TEST(gxmWindowGlass, AnUnlinkedAssetOpensTheAssetManagerTenTicksAfterTheWindowShows) {
    for (bool unlinked : {true, false}) {
        SCOPED_TRACE(unlinked ? "unlinked" : "all linked");
        Rig rig;
        int asset = 0;
        ASSERT_EQ(rig.doc->AssetManager()->AddAsset(
                      assets_test::Describe("file", unlinked ? "missing:clip.mov" : "clip.mov", "Clip"),
                      &asset, nullptr, true),
                  0);
        TestMainGlass* glass = rig.Open();
        glass->WindowShown(true);
        EXPECT_TRUE(glass->IsShown());
        EXPECT_EQ(glass->AssetCheckCountdown(), unlinked ? 10 : -1);
        long long now = 1000000;
        for (int i = 0; i < 10; ++i)
            glass->Ticker_Tick(now += 33);
        EXPECT_TRUE(glass->dialogs.empty());
        glass->Ticker_Tick(now += 33);
        EXPECT_EQ(glass->dialogs,
                  unlinked ? std::vector<std::string>{std::to_string(gxmWindowGlass::kAssetManagerDialog) +
                                                      " asset_manager_window asset_manager"}
                           : std::vector<std::string>{});
        EXPECT_EQ(glass->AssetCheckCountdown(), -1);
        glass->Ticker_Tick(now += 33);
        EXPECT_EQ(glass->dialogs.size(), unlinked ? 1u : 0u) << "checked once";
    }
}

TEST(gxmWindowGlass, AnEventIdStaysOneQueryValueOfTheServicesPage) {
    const struct Case {
        const char* base;
        const char* path;
        const char* id;
        const char* address;
    } cases[] = {
        {"https://video.example", "/watch", "abc-123_X", "https://video.example/watch?v=abc-123_X"},
        {"https://video.example", "/live_event_analytics", "a&b=c#d",
         "https://video.example/live_event_analytics?v=a%26b%3Dc%23d"},
        {"https://video.example", "/watch", "a b/..", "https://video.example/watch?v=a%20b%2F.."},
        {"", "/watch", "abc", ""},
        {"https://video.example", "/watch", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gxmWindowGlass::VideoServicePage(c.base, c.path, c.id), c.address) << c.id;
}

TEST(gxmWindowGlass, CountdownCommandsChooseWhatTheClockCounts) {
    const struct Case {
        const char* command;
        int mode, asset, shot;
    } cases[] = {
        {"cmd_switch_asset_7", 0, 7, 0},
        {"cmd_switch_asset_playlist_time_12", 1, 12, 12},
        {"cmd_switch_asset_PLAYLIST_time_12", -1, 0, 0},
        // The word compares without case, the separator exactly: no number follows it.
        {"cmd_switch_asset_playlist_TIME_12", 1, 0, 0},
        {"cmd_switch_asset_playlist_other_3", -1, 0, 0},
        {"menu:cmd_switch_asset_x", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        TestMainGlass* glass = rig.Open();
        EXPECT_TRUE(glass->HandleCommand(c.command));
        EXPECT_EQ(glass->CurrentCountdown().mode, c.mode);
        EXPECT_EQ(glass->CurrentCountdown().asset, c.asset);
        EXPECT_EQ(glass->CurrentCountdown().shot, c.shot);
        EXPECT_EQ(glass->CurrentCountdown().layer, 0) << "the tracked layer stays";
    }
}

TEST(gxmWindowGlass, TooltipsNameTheTransitionAndTheCountedMedia) {
    Rig rig;
    int clip = 0;
    ASSERT_EQ(rig.doc->AssetManager()->AddAsset(assets_test::Describe("file", "clip.mov", "Opening clip"),
                                                &clip, nullptr, false),
              0);
    TestMainGlass* glass = rig.Open();
    zString text;
    zRect rect;
    zPoint point;
    EXPECT_TRUE(glass->TooltipForView(*rig.View("trans_pop_1"), text, rect, point));
    EXPECT_NE(std::string(text.Str()).find("transition_Smooth"), std::string::npos) << text.Str();
    EXPECT_FALSE(glass->TooltipForView(*rig.View("gxm_countdown_clock"), text, rect, point))
        << "nothing counted";
    glass->HandleCommand(("cmd_switch_asset_" + std::to_string(clip)).c_str());
    ASSERT_TRUE(glass->TooltipForView(*rig.View("gxm_countdown_clock"), text, rect, point));
    EXPECT_STREQ(text.Str(), "Opening clip");
    glass->HandleCommand("cmd_switch_asset_playlist_time_5");
    EXPECT_FALSE(glass->TooltipForView(*rig.View("gxm_countdown_clock"), text, rect, point));
    EXPECT_FALSE(glass->TooltipForView(*rig.View("wb_preview"), text, rect, point));
}

TEST(gxmWindowGlass, TheCountdownFollowsTheLiveMovieAndComesBackToIt) {
    Rig rig;
    bAssetManager& assets = *rig.doc->AssetManager();
    int movie = 0, movieShot = 0;
    ASSERT_EQ(
        assets.AddAsset(assets_test::Describe("file", "movie.mov", "movie.mov"), &movie, nullptr, false), 0);
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(movie, assets, *rig.doc->LiveShow(), 0,
                                                         kBeMasterLayerNormal, "movie", &movieShot),
              0);
    int blankID = 0, blank = 0;
    const auto normal = kBeMasterLayerNormal;
    ASSERT_EQ(
        bShotUtils::CreateBlankShot(assets, *rig.doc->LiveShow(), &blankID, &blank, 0, &normal, false, false),
        0);
    TestMainGlass* glass = rig.Open();
    gxActions& actions = *rig.basket->Actions();
    auto take = [&](int shot) {
        actions.SendShotToLayer(shot, kgxMasterLayerNormal);
        actions.Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    };
    long long now = 1000000;
    auto tick = [&] { glass->Ticker_Tick(now += 600); };

    take(movieShot);
    tick();
    EXPECT_TRUE(rig.Visible("gxm_countdown_view"));
    EXPECT_EQ(glass->CurrentCountdown().mode, 0);
    EXPECT_EQ(glass->CurrentCountdown().asset, movie);
    EXPECT_STRNE(rig.View("gxm_countdown_clock")->AsCString(gxmWindowGlass::kTitle, ""), "");

    take(blank);
    tick();
    EXPECT_FALSE(rig.Visible("gxm_countdown_view"));
    EXPECT_EQ(glass->CurrentCountdown().mode, -1);
    EXPECT_EQ(glass->SavedCountdown().asset, movie) << "kept for the way back";

    take(movieShot);
    tick();
    EXPECT_TRUE(rig.Visible("gxm_countdown_view"));
    EXPECT_EQ(glass->CurrentCountdown().mode, 0);
    EXPECT_EQ(glass->CurrentCountdown().asset, movie);
}

// A playlist on the main layer of a file clip, a camera shot and another clip, with the lengths
// their shots store (seconds).
struct CountdownPlaylist {
    int playlist = 0, first = 0, camera = 0, last = 0;
};

int ClipShot(Rig& rig, const char* name, long long seconds) {
    bAssetManager& assets = *rig.doc->AssetManager();
    int media = 0, shot = 0;
    EXPECT_EQ(assets.AddAsset(assets_test::Describe("file", (std::string("/clips/") + name).c_str(), name),
                              &media, nullptr, false),
              0);
    EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(media, assets, *rig.doc->LiveShow(), 0,
                                                         kBeMasterLayerNormal, name, &shot),
              0);
    if (seconds >= 0) {
        zRecord length;
        length.SetUInt64(kMoDuration, static_cast<unsigned long long>(seconds * 1000000));
        EXPECT_EQ(assets.UpdateAssetInformation(shot, length), 0);
    }
    return shot;
}

// The shot goes live on the main layer at once, as a playlist's member does when its turn comes.
void TakeLive(Rig& rig, int shot) {
    int shots[6] = {0, 0, shot, 0, 0, 0};
    ASSERT_EQ(rig.basket->Actions()->GoLiveShot(shots, 0, 0), 0);
}

// The score keys change the score of the scoreboard on air in the source's stored configuration.
TEST(gxmWindowGlass, ScoreKeysChangeTheScoreOfTheScoreboardOnAir) {
    Rig rig;
    gxSourcesManager sources(&rig.app, nullptr, "");
    rig.app.sources = &sources;
    struct Unset {
        WindowApp& app;
        ~Unset() { app.sources = nullptr; }
    } unset{rig.app};
    bAssetManager& assets = *rig.doc->AssetManager();
    zRecord board = assets_test::Describe("source", "source://scoreboard", "Scoreboard");
    board.SetCString(kBeSourceGUIDName, "8D90D246-7741-4033-B459-6227C1C59E28");
    int asset = 0, shot = 0;
    ASSERT_EQ(assets.AddAsset(board, &asset, nullptr, false), 0);
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(asset, assets, *rig.doc->LiveShow(), 0,
                                                         kBeMasterLayerNormal, "scoreboard", &shot),
              0);
    zRecord info;
    ASSERT_EQ(assets.GetAssetInformation(asset, info), 0);
    const std::string uniqueID = bAssetAccessorRO(&info).UniqueID();
    zRecord start;
    start.SetInt32("v2", 1);
    start.SetInt32("v4", 3);
    ASSERT_EQ(sources.SetPersistentConfiguration(uniqueID.c_str(), start, false), 0);
    TestMainGlass* glass = rig.Open();
    TakeLive(rig, shot);

    const struct Step {
        const char* command;
        int home, away; // "v2" and "v4" afterwards
    } steps[] = {
        {"cmd_key_stroke_team_1-1", 0, 3},
        {"cmd_key_stroke_team_1-1", 0, 3}, // a score of 0 is not lowered
        {"cmd_key_stroke_team_2+1", 0, 4},
        {"cmd_key_stroke_alt_team_1+2", 2, 4},
        {"cmd_key_stroke_team_3-1", 2, 3}, // any other team is the second
        {"cmd_key_stroke_team_ab", 2, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        EXPECT_TRUE(glass->HandleCommand(step.command));
        zRecord stored;
        ASSERT_EQ(sources.GetPersistentConfiguration(uniqueID.c_str(), stored, false), 0);
        EXPECT_EQ(stored.AsInt32("v2", -1), step.home);
        EXPECT_EQ(stored.AsInt32("v4", -1), step.away);
    }
}

CountdownPlaylist MakeCountdownPlaylist(Rig& rig) {
    bAssetManager& assets = *rig.doc->AssetManager();
    CountdownPlaylist p;
    EXPECT_EQ(gxShotUtils::CreatePlaylistShot(*rig.doc, &p.playlist, nullptr, kBeMasterLayerNormal), 0);
    p.first = ClipShot(rig, "opening.mov", 5);
    zRecord camera = assets_test::Describe("capture", "capture://camera-1", "Camera");
    camera.SetInt32(kBeMediaType, kBeMediaLiveVideo);
    int device = 0;
    EXPECT_EQ(assets.AddAsset(camera, &device, nullptr, false), 0);
    EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(device, assets, *rig.doc->LiveShow(), 0,
                                                         kBeMasterLayerNormal, "camera", &p.camera),
              0);
    zRecord length;
    length.SetUInt64(kMoDuration, 4000000);
    EXPECT_EQ(assets.UpdateAssetInformation(p.camera, length), 0);
    EXPECT_TRUE(bShotUtils::IsLiveVideoAsset(assets, device));
    p.last = ClipShot(rig, "closing.mov", 6);
    gxPlaylistShot playlist(*rig.doc, rig.basket->Actions(), p.playlist);
    playlist.SetPrettyName("Show");
    for (int member : {p.first, p.camera, p.last})
        EXPECT_EQ(playlist.AddShotAssetToPlaylist(member), 0);
    return p;
}

TEST(gxmWindowGlass, ThePlaylistCountdownCountsToTheNextLiveSourceThenToTheEnd) {
    Rig rig;
    const CountdownPlaylist p = MakeCountdownPlaylist(rig);
    TestMainGlass* glass = rig.Open();
    gxPlaylistShot playlist(*rig.doc, rig.basket->Actions(), p.playlist);
    long long now = 1000000;
    auto tick = [&] { glass->Ticker_Tick(now += 600); };
    auto clock = [&](const char* name) {
        return std::string(rig.View(name)->AsCString(gxmWindowGlass::kTitle, ""));
    };
    zString tip;
    zRect rect;
    zPoint point;

    // The opening clip plays: the clock counts to the camera's start, five seconds on.
    TakeLive(rig, p.first);
    tick();
    EXPECT_TRUE(rig.Visible("gxm_countdown_view"));
    EXPECT_EQ(glass->CurrentCountdown().mode, 3);
    EXPECT_EQ(glass->CurrentCountdown().asset, p.camera);
    EXPECT_EQ(glass->CurrentCountdown().shot, p.playlist) << "a member stands for its playlist";
    EXPECT_EQ(glass->CurrentCountdown().layer, kBeMasterLayerNormal);
    EXPECT_EQ(clock("gxm_countdown_clock"), "00:00:05");
    EXPECT_EQ(clock("gxm_countdown_clock_bar"), " ");
    ASSERT_TRUE(glass->TooltipForView(*rig.View("gxm_countdown_clock"), tip, rect, point));
    EXPECT_EQ(std::string(tip.Str()),
              "Show - " + std::string(ePatois::Lookup("p_live_text") ? ePatois::Lookup("p_live_text") : ""))
        << tip.Str();

    // The camera shot plays: the clock counts what is left of it.
    TakeLive(rig, p.camera);
    tick();
    EXPECT_EQ(glass->CurrentCountdown().mode, 3);
    EXPECT_EQ(glass->CurrentCountdown().asset, p.camera);
    EXPECT_TRUE(glass->CountingActiveAsset());
    EXPECT_EQ(clock("gxm_countdown_clock"), "00:00:04");

    // No live source follows the closing clip: the clock counts to the playlist's end.
    TakeLive(rig, p.last);
    tick();
    EXPECT_EQ(glass->CurrentCountdown().mode, 1);
    EXPECT_EQ(glass->CurrentCountdown().asset, p.playlist);
    EXPECT_EQ(clock("gxm_countdown_clock"), "00:00:06");
    EXPECT_EQ(clock("gxm_countdown_clock_shot"), "00:00:06") << "the closing clip's own time";
    EXPECT_EQ(clock("gxm_countdown_clock_bar"), "|");
    ASSERT_TRUE(glass->TooltipForView(*rig.View("gxm_countdown_clock"), tip, rect, point));
    EXPECT_EQ(std::string(tip.Str()).rfind("Show - ", 0), 0u) << tip.Str();
}

TEST(gxmWindowGlass, APlaylistOfUnknownLengthShowsDashesToItsEnd) {
    Rig rig;
    int list = 0;
    ASSERT_EQ(gxShotUtils::CreatePlaylistShot(*rig.doc, &list, nullptr, kBeMasterLayerNormal), 0);
    const int known = ClipShot(rig, "known.mov", 3), unknown = ClipShot(rig, "unknown.mov", -1);
    gxPlaylistShot playlist(*rig.doc, rig.basket->Actions(), list);
    for (int member : {known, unknown})
        ASSERT_EQ(playlist.AddShotAssetToPlaylist(member), 0);
    ASSERT_LT(playlist.GetPlaylistDuration(), 0) << "the second clip's length cannot be told";
    TestMainGlass* glass = rig.Open();
    TakeLive(rig, known);
    glass->Ticker_Tick(2000000);
    EXPECT_EQ(glass->CurrentCountdown().mode, 1) << "no live source in the playlist";
    EXPECT_STREQ(rig.View("gxm_countdown_clock")->AsCString(gxmWindowGlass::kTitle, ""), "--:--:--:");
    EXPECT_STREQ(rig.View("gxm_countdown_clock_shot")->AsCString(gxmWindowGlass::kTitle, ""), "00:00:03");
}

TEST(gxmWindowGlass, TheCountdownPopupOffersTheMediaAndThePlaylistsCountsAndSwitches) {
    Rig rig;
    const CountdownPlaylist p = MakeCountdownPlaylist(rig);
    const int outsider = ClipShot(rig, "outsider.mov", 2);
    TestMainGlass* glass = rig.Open();
    gxPlaylistShot playlist(*rig.doc, rig.basket->Actions(), p.playlist);
    TakeLive(rig, p.first);
    glass->Ticker_Tick(2000000);
    ASSERT_EQ(glass->CurrentCountdown().mode, 3);

    auto* popup = dynamic_cast<PopupView*>(rig.View("gxm_countdown_popup"));
    ASSERT_NE(popup, nullptr);
    popup->choice = 1; // the playlist's time to completion
    rig.sash->LockWrite();
    popup->SetInt32(z4CC("clks"), 1, 1);
    rig.sash->UnlockWrite();
    rig.wm->Drain();
    ASSERT_EQ(popup->popups, 1) << "a click opens the menu";
    const std::vector<std::string> titles = Titles(popup->shown);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "opening.mov");
    EXPECT_EQ(titles[1].rfind("Show - ", 0), 0u) << titles[1];
    EXPECT_EQ(titles[2].rfind("Show - ", 0), 0u) << titles[2];
    EXPECT_EQ(std::string(popup->shown.Child(2)->AsCString(z4CC("cmd."), "")),
              "cmd_switch_asset_playlist_live_" + std::to_string(p.camera));
    EXPECT_TRUE(eMenuRecord(popup->shown).Item_Checked(2)) << "mode 3 is checked";
    EXPECT_EQ(popup->items.ChildCount(), 0) << "the popup keeps no menu after it closed";
    rig.wm->Drain();
    EXPECT_EQ(glass->CurrentCountdown().mode, 1) << "the chosen item's command reached the window";
    EXPECT_EQ(glass->CurrentCountdown().asset, p.playlist);

    // The commands for a playlist's shot and its live source need a playlist that holds the shot.
    const struct Case {
        std::string command;
        int mode, asset, shot;
    } cases[] = {
        {"cmd_switch_asset_playlist_shot_" + std::to_string(p.last), 2, p.last, p.playlist},
        {"cmd_switch_asset_playlist_live_" + std::to_string(p.camera), 3, p.camera, p.playlist},
        {"cmd_switch_asset_playlist_shot_" + std::to_string(outsider), 3, p.camera, p.playlist},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(glass->HandleCommand(c.command.c_str()));
        EXPECT_EQ(glass->CurrentCountdown().mode, c.mode) << c.command;
        EXPECT_EQ(glass->CurrentCountdown().asset, c.asset) << c.command;
        EXPECT_EQ(glass->CurrentCountdown().shot, c.shot) << c.command;
    }
}

TEST(gxmWindowGlass, AReplayThatPlayedOutGivesItsLayerToItsBlankShot) {
    const struct Case {
        const char* what;
        be_master_layer layer;
        int docIndex;
        const char* url;
        bool replaced;
    } cases[] = {
        {"a replay on the main layer", kBeMasterLayerNormal, 2, "/replays/take.hreplay", true},
        {"a replay on the live audio sources' layer", kBeMasterLayerLiveAudioSources, 5,
         "/replays/take.hreplay", false},
        {"a movie that played out", kBeMasterLayerNormal, 2, "/clips/movie.mov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        bAssetManager& assets = *rig.doc->AssetManager();
        zRecord media = assets_test::Describe("file", c.url, "take");
        media.SetInt32(kBeMediaType, kBeMediaFile);
        int recording = 0, shot = 0, blankEvent = 0, blank = 0;
        ASSERT_EQ(assets.AddAsset(media, &recording, nullptr, false), 0);
        ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(recording, assets, *rig.doc->LiveShow(), 0,
                                                             c.layer, "take", &shot),
                  0);
        ASSERT_EQ(bShotUtils::CreateBlankShot(assets, *rig.doc->LiveShow(), &blankEvent, &blank, 0, &c.layer,
                                              true, false),
                  0);
        ASSERT_EQ(assets.FindBlankShotForMasterLayer(c.layer), blank);
        TestMainGlass* glass = rig.Open();
        int shots[6] = {0, 0, 0, 0, 0, 0};
        shots[c.docIndex] = shot;
        ASSERT_EQ(rig.basket->Actions()->GoLiveShot(shots, 0, 0), 0);
        auto live = [&] {
            bShot on;
            return rig.doc->LiveShow()->GetLiveShot(on, c.layer) == 0 ? on.AssetID() : 0;
        };
        ASSERT_EQ(live(), shot);
        // Nothing plays in this rig, so every recording counts as played out.
        glass->Ticker_Tick(5000000);
        EXPECT_EQ(live(), c.replaced ? blank : shot);
        if (c.replaced) EXPECT_EQ(rig.doc->GetShotOnLayer(kgxMasterLayerNormal, 0), blank);
    }
}

// ---- the whole window on a display server

namespace mainwin_display_test {

const fs::path kProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_mainwin_probe";

std::string capture(const std::string& command) {
    std::string out = halvane_test::OutputOf(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The share of pixels in a band of the picture that differ from the band's commonest colour (0 ... 1).
double BusyShare(const fs::path& shot, int left, int top, int width, int height) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(left) + "+" + std::to_string(top);
    const std::string colours =
        capture("convert " + shot.string() + " -crop " + crop + " -format '%k' info:");
    return colours.empty() ? -1.0 : std::stod(colours);
}

// The share of a band's pixels that have the colour (0 ... 1).
double ColourShare(const fs::path& shot, int left, int top, int width, int height, const char* colour) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(left) + "+" + std::to_string(top);
    const std::string share =
        capture("convert " + shot.string() + " -crop " + crop + " +repage -fill black +opaque '" + colour +
                "' -fill white -opaque '" + colour + "' -colorspace gray -format '%[fx:mean]' info:");
    return share.empty() ? -1.0 : std::stod(share);
}

// The share of a band's pixels that differ between two pictures of the same size (0 ... 1).
double ChangedShare(const fs::path& a, const fs::path& b, int left, int top, int width, int height) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(left) + "+" + std::to_string(top);
    const std::string share =
        capture("convert " + a.string() + " " + b.string() + " -crop " + crop +
                " +repage -compose difference -composite -colorspace gray -threshold 2% "
                "-format '%[fx:mean]' info:");
    return share.empty() ? -1.0 : std::stod(share);
}

// The probe's environment: the display server, its own folders in the test's
// folder and its trace log there, then the further variables given.
halvane_test::SpawnOptions ProbeOptions(const halvane_test::DisplayServer& server, const fs::path& dir,
                                        const fs::path& trace,
                                        const std::vector<std::pair<std::string, std::string>>& more = {}) {
    halvane_test::SpawnOptions options;
    options.env = {{"DISPLAY", server.Name()},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_DATA_HOME", (dir / "data").string()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"HALVANE_TRACE_LOG_NAME", trace.string().substr(std::string("/tmp/").size())}};
    options.env.insert(options.env.end(), more.begin(), more.end());
    options.deathSignal = SIGKILL;
    return options;
}

TEST(gxmWindowGlassDisplay, TheMainWindowOpensWithItsPanelsAndAClickHidesThePreview) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
        << "xdotool and ImageMagick are needed (packages xdotool, imagemagick)";
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({.screen = "1280x1024x24", .windowManager = true}), "");
    char tmpl[] = "/tmp/gxmainwin_window_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    const fs::path trace = dir / "trace.txt";
    const pid_t pid = halvane_test::SpawnQuiet({kProbe.string()}, ProbeOptions(server, dir, trace));
    ASSERT_GT(pid, 0);
    bool open = false;
    for (int i = 0; i < 600 && !open; ++i) {
        open = read_text(trace).find("main window open") != std::string::npos;
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = read_text(trace);
    EXPECT_TRUE(open) << log;
    EXPECT_NE(log.find("main window open missing=[] bins=5"), std::string::npos) << log;
    const std::string window =
        capture("DISPLAY=" + server.Name() + " timeout 60 xdotool search --sync --onlyvisible --pid " +
                std::to_string(pid) + " | tail -n 1");
    ASSERT_FALSE(window.empty()) << "no main window on the screen\n" << log;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const fs::path shot = dir / "main.png";
    ASSERT_EQ(
        std::system(("DISPLAY=" + server.Name() + " import -window " + window + " " + shot.string()).c_str()),
        0);
    // A drawn window, not one flat fill; its lower part (bins and output controls) drawn too.
    const std::string size = capture("identify -format '%w %h' " + shot.string());
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
    EXPECT_GT(BusyShare(shot, 0, 0, width, height), 8) << shot;
    EXPECT_GT(BusyShare(shot, 0, height * 3 / 4, width, height / 4), 4) << shot;
    // The bins' grids are drawn, and only inside their scrolling area: none
    // of the bins below the fold shows through the output controls.
    const char* grid = "srgb(240,244,255)";
    EXPECT_GT(ColourShare(shot, 0, 0, width, height, grid), 0.01) << shot;
    EXPECT_EQ(ColourShare(shot, 0, height * 85 / 100, width, height * 15 / 100, grid), 0.0) << shot;
    const char* keep = std::getenv("GXM_KEEP_SCREENSHOT");
    if (keep && *keep) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

    // A click on the preview's button hides the preview: the top of the
    // window changes, the output controls at the bottom stay as they were.
    // Where the button is once the window settled: the last place the probe told.
    int buttonX = 0, buttonY = 0;
    const std::string settled = read_text(trace);
    const size_t at = settled.rfind("main window preview button=");
    ASSERT_NE(at, std::string::npos) << settled;
    ASSERT_EQ(std::sscanf(settled.c_str() + at, "main window preview button=%d,%d", &buttonX, &buttonY), 2);
    ASSERT_EQ(std::system(("DISPLAY=" + server.Name() + " xdotool mousemove --window " + window + " " +
                           std::to_string(buttonX) + " " + std::to_string(buttonY) + " click 1")
                              .c_str()),
              0);
    const fs::path hidden = dir / "hidden.png";
    double changed = 0;
    for (int i = 0; i < 50 && changed < 0.05; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(
            std::system(
                ("DISPLAY=" + server.Name() + " import -window " + window + " " + hidden.string()).c_str()),
            0);
        changed = ChangedShare(shot, hidden, 0, 0, width, buttonY);
    }
    EXPECT_GT(changed, 0.05) << "the preview did not go after a click at " << buttonX << "," << buttonY;
    EXPECT_EQ(ChangedShare(shot, hidden, 0, height * 85 / 100, width, height * 15 / 100), 0.0);
    const char* keepHidden = std::getenv("GXM_KEEP_SCREENSHOT_HIDDEN");
    if (keepHidden && *keepHidden) fs::copy_file(hidden, keepHidden, fs::copy_options::overwrite_existing);
    kill(pid, SIGTERM);
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended == pid && WIFEXITED(status)) << "the program ended by itself\n" << read_text(trace);
    fs::remove_all(dir);
}

// A movie with a 1 kHz tone of -12 dBFS goes live in the program as a user
// would see it: the meters the window reads show the tone's peak while it
// plays and silence once a blank shot replaced it, and the program sound
// played on the ALSA file PCM keeps the movie's level.
TEST(gxmWindowGlassDisplay, TheMetersAndTheProgramSoundFollowALiveTone) {
    ASSERT_EQ(std::system("command -v ffmpeg >/dev/null"), 0) << "ffmpeg is needed";
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({.screen = "1280x1024x24", .windowManager = true}), "");
    char tmpl[] = "/tmp/gxmainwin_tone_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    const fs::path movie = dir / "tone.mp4", played = dir / "played.raw", conf = dir / "asound.conf";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x180:rate=30 -f lavfi -i "
                           "'aevalsrc=0.251189*sin(2*PI*1000*t)|0.251189*sin(2*PI*1000*t):s=44100' -t 60 "
                           "-c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 192k " +
                           movie.string())
                              .c_str()),
              0);
    const std::string stats =
        capture("ffmpeg -nostats -i " + movie.string() +
                " -af astats=metadata=0 -f null - 2>&1 | grep 'RMS level dB' | tail -n 1");
    const size_t colon = stats.rfind(':');
    ASSERT_NE(colon, std::string::npos) << stats;
    const double sourceRMS = std::stod(stats.substr(colon + 1));
    std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                        << played.string() << "\"\n  format \"raw\"\n}\n";
    const fs::path trace = dir / "trace.txt";
    pid_t pid = halvane_test::SpawnQuiet({kProbe.string()},
                                         ProbeOptions(server, dir, trace,
                                                      {{"ALSA_CONFIG_PATH", conf.string()},
                                                       {"GXM_PROBE_TONE", movie.string()},
                                                       {"GXM_PROBE_TONE_UNTIL", (dir / "enough").string()}}));
    ASSERT_GT(pid, 0);
    // The level in dB of each 100 ms window of the sound played so far that
    // holds the tone (stereo floats at 44.1 kHz). A busy machine feeds the
    // device late, and the silence of such a gap is no change of level: the
    // level is that of the window's sound, without its silent samples.
    // Read on from where the last call stopped: the file grows by 350 KB a
    // second, and a busy machine would spend the wait re-reading it.
    std::vector<float> heard;
    size_t heardBytes = 0; // bytes of whole windows taken
    const auto tone_levels = [&played, &heard, &heardBytes] {
        const size_t span = 4410;
        const size_t window = span * 2 * sizeof(float);
        std::ifstream in(played, std::ios::binary);
        in.seekg(std::streamoff(heardBytes));
        std::vector<char> bytes;
        for (std::vector<char> block(window); in.read(block.data(), std::streamsize(window));)
            bytes.insert(bytes.end(), block.begin(), block.end());
        heardBytes += bytes.size();
        std::vector<float> samples(bytes.size() / sizeof(float));
        // Nothing new yet (a slow program): an empty vector has no data to copy into.
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        for (size_t w = 0; (w + 1) * span * 2 <= samples.size(); ++w) {
            double sum = 0;
            size_t sounding = 0;
            for (size_t i = 2 * w * span; i < 2 * (w + 1) * span; ++i) {
                if (std::fabs(samples[i]) < 1e-6f) continue;
                sum += double(samples[i]) * samples[i];
                ++sounding;
            }
            if (sounding < span) continue; // mostly a gap
            const double rms = std::sqrt(sum / double(sounding));
            if (rms > 0.01) heard.push_back(float(20.0 * std::log10(rms)));
        }
        return heard;
    };
    // The program's left meter on the screen while the tone plays: a bar of a
    // fifth of its height (a peak of -12 dBFS at 6/7 of the scale).
    halvane_test::WaitUntil([&] { return read_text(trace).find("tone live") != std::string::npos; }, 60);
    int left = 0, top = 0, right = 0, bottom = 0;
    {
        const std::string opened = read_text(trace);
        const size_t at = opened.find("main window program meter=");
        ASSERT_NE(at, std::string::npos) << opened;
        ASSERT_EQ(std::sscanf(opened.c_str() + at, "main window program meter=%d,%d,%d,%d", &left, &top,
                              &right, &bottom),
                  4);
    }
    const std::string window =
        capture("DISPLAY=" + server.Name() + " timeout 60 xdotool search --sync --onlyvisible --pid " +
                std::to_string(pid) + " | tail -n 1");
    ASSERT_FALSE(window.empty());
    // Lit: the share of the meter that is not its dark background, once the
    // meter has drawn the tone (a busy machine may take a while).
    const fs::path shot = dir / "tone.png";
    // A window not drawn yet reads as all lit, one without the tone as dark.
    double lit = 0;
    const auto drawn = [&lit] { return lit > 0.12 && lit < 0.4; };
    halvane_test::WaitUntil(
        [&] {
            if (std::system(("DISPLAY=" + server.Name() + " import -window " + window + " " + shot.string())
                                .c_str()) == 0)
                lit = 1.0 - ColourShare(shot, left, top, right - left, bottom - top, "srgb(24,24,24)");
            return drawn();
        },
        60);
    // The tone plays on until the sound device has played a few seconds of it
    // (a busy machine starts the device late).
    halvane_test::WaitUntil([&] { return tone_levels().size() >= 25; }, 60);
    std::ofstream(dir / "enough") << "seen\n";
    EXPECT_GT(lit, 0.12) << shot;
    EXPECT_LT(lit, 0.4) << shot;
    const char* keep = std::getenv("GXM_KEEP_TONE_SCREENSHOT");
    if (keep && *keep) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

    // Ten meter readings after the tone stopped.
    auto after_stop = [&] {
        const std::string log = read_text(trace);
        const size_t stop = log.find("tone stopped");
        int count = 0;
        for (size_t at = log.find("meters ", stop); stop != std::string::npos && at != std::string::npos;
             at = log.find("meters ", at + 1))
            ++count;
        return count;
    };
    halvane_test::WaitUntil([&] { return after_stop() >= 10; }, 60);
    const std::string log = read_text(trace);
    halvane_test::StopChild(pid, 10000);
    ASSERT_NE(log.find("tone live 0"), std::string::npos) << log;
    ASSERT_GE(after_stop(), 10) << log;

    struct Reading {
        float program[2], preview[2], source[2];
        int sourceID;
    };
    auto readings = [&](size_t from, size_t to) {
        std::vector<Reading> out;
        for (size_t at = log.find("meters ", from); at != std::string::npos && at < to;
             at = log.find("meters ", at + 1)) {
            Reading r{};
            if (std::sscanf(log.c_str() + at, "meters program=%f,%f preview=%f,%f source=%d:%f,%f",
                            &r.program[0], &r.program[1], &r.preview[0], &r.preview[1], &r.sourceID,
                            &r.source[0], &r.source[1]) == 7)
                out.push_back(r);
        }
        return out;
    };
    auto median = [](std::vector<float> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0f : v[v.size() / 2];
    };
    const size_t stop = log.find("tone stopped");
    const std::vector<Reading> playing = readings(log.find("tone live"), stop);
    ASSERT_GE(playing.size(), 10u) << log;
    std::vector<float> program, source;
    for (const Reading& r : playing) {
        program.push_back(std::min(r.program[0], r.program[1]));
        source.push_back(std::min(r.source[0], r.source[1]));
        EXPECT_NE(r.sourceID, 0) << "the live channel has its sound";
    }
    const float peak = 0.251189f;
    EXPECT_NEAR(median(program), peak, 0.01f) << log;
    EXPECT_NEAR(median(source), peak, 0.01f) << log;
    const std::vector<Reading> stopped = readings(stop, std::string::npos);
    ASSERT_GE(stopped.size(), 10u);
    EXPECT_EQ(stopped.back().program[0], 0.0f) << "silence after the tone";
    EXPECT_EQ(stopped.back().program[1], 0.0f);

    // The sound heard: the median RMS of 100 ms windows while the tone plays
    // (a window hit by a late block does not move the median).
    const std::vector<float> levels = tone_levels();
    ASSERT_GE(levels.size(), 20u) << "the tone was heard for seconds";
    EXPECT_NEAR(median(levels), sourceRMS, 0.1) << "the program keeps the movie's level";
    fs::remove_all(dir);
}

// A red movie live and in the preview: both monitors show its picture. The
// live one draws after Go, when the shot was warmed through a passing copy of
// the programme session.
TEST(gxmWindowGlassDisplay, TheLiveAndPreviewMonitorsShowTheMediaShot) {
    ASSERT_EQ(std::system("command -v ffmpeg >/dev/null"), 0) << "ffmpeg is needed";
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({.screen = "1280x1024x24", .windowManager = true}), "");
    char tmpl[] = "/tmp/gxmainwin_monitors_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config");
    const fs::path movie = dir / "red.mp4";
    ASSERT_EQ(std::system(
                  ("ffmpeg -loglevel error -y -f lavfi -i color=c=0xE02020:size=640x360:rate=30 -f lavfi "
                   "-i sine=frequency=1000:sample_rate=44100 -t 30 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                   movie.string())
                      .c_str()),
              0);
    const fs::path trace = dir / "trace.txt";
    pid_t pid = halvane_test::SpawnQuiet(
        {kProbe.string()}, ProbeOptions(server, dir, trace, {{"GXM_PROBE_TONE", movie.string()}}));
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 600 && read_text(trace).find("tone live") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string opened = read_text(trace);
    ASSERT_NE(opened.find("tone live 0"), std::string::npos) << opened;
    int live[4] = {}, preview[4] = {};
    const size_t at = opened.find("main window monitors live=");
    ASSERT_NE(at, std::string::npos) << opened;
    ASSERT_EQ(std::sscanf(opened.c_str() + at, "main window monitors live=%d,%d,%d,%d preview=%d,%d,%d,%d",
                          &live[0], &live[1], &live[2], &live[3], &preview[0], &preview[1], &preview[2],
                          &preview[3]),
              8);
    const std::string window =
        capture("DISPLAY=" + server.Name() + " timeout 60 xdotool search --sync --onlyvisible --pid " +
                std::to_string(pid) + " | tail -n 1");
    ASSERT_FALSE(window.empty());
    // The centre half of a monitor, as the mean colour "r,g,b".
    auto mean_colour = [&](const fs::path& shot, const int* r) {
        const int w = r[2] - r[0], h = r[3] - r[1];
        const std::string crop = std::to_string(w / 2) + "x" + std::to_string(h / 2) + "+" +
                                 std::to_string(r[0] + w / 4) + "+" + std::to_string(r[1] + h / 4);
        return capture(
            "convert " + shot.string() + " -crop " + crop +
            " +repage -format '%[fx:int(255*mean.r)],%[fx:int(255*mean.g)],%[fx:int(255*mean.b)]' info:");
    };
    auto reddish = [](const std::string& colour) {
        int r = 0, g = 0, b = 0;
        return std::sscanf(colour.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 180 && g < 80 && b < 80;
    };
    // The pictures arrive within seconds of Go on a loaded machine.
    const fs::path shot = dir / "monitors.png";
    std::string liveColour, previewColour;
    for (int i = 0; i < 60 && !(reddish(liveColour) && reddish(previewColour)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(
            std::system(
                ("DISPLAY=" + server.Name() + " import -window " + window + " " + shot.string()).c_str()),
            0);
        liveColour = mean_colour(shot, live);
        previewColour = mean_colour(shot, preview);
    }
    halvane_test::StopChild(pid, 10000);
    EXPECT_TRUE(reddish(liveColour)) << "the Live monitor shows " << liveColour << " (" << shot << ")";
    EXPECT_TRUE(reddish(previewColour))
        << "the Preview monitor shows " << previewColour << " (" << shot << ")";
    const char* keep = std::getenv("GXM_KEEP_MONITORS_SCREENSHOT");
    if (keep && *keep) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
    if (!HasFailure()) fs::remove_all(dir);
}

} // namespace mainwin_display_test

// ---- social posts in the titles

namespace mainwin_test {

zRecord SocialPost(const char* id, const char* name, const char* message, const char* origin = "Twitter") {
    zRecord post;
    post.SetCString("post_id", id);
    post.SetCString(z4CC("snam"), name);
    post.SetCString(z4CC("smsg"), message);
    post.SetCString(z4CC("ssrc"), origin);
    post.SetCString("profile_img_url", std::string("https://img.example/").append(name).c_str());
    return post;
}

bool SocialDimmed(Rig& rig, const char* command, bool def) {
    zRecord menu = rig.Menu("window", command);
    return eMenuRecord(menu).IsDimmed(def);
}

// The title expressions the render engine holds for a show, by name.
std::map<std::string, std::string> TitleValues(bTheaterShow& show) {
    long long stamp = 0;
    zRecord out;
    std::map<std::string, std::string> values;
    if (!show.Theater().GetTitleExpressions(stamp, out)) return values;
    for (const zRecord* e : out.ChildList())
        values[e->AsCString(z4CC("name"), "")] = e->AsCString(z4CC("valu"), "");
    return values;
}

} // namespace mainwin_test

TEST(gxmWindowGlassSocial, APostReachesTheLiveAndPreviewTitlesWithItsOriginInLowerCase) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    // The views' set-up clears the titles.
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_origin"], "twitter");
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_message"], "");
    glass->pushSocialPostToTitleShot(SocialPost("7", "dara", "Hello \xF0\x9F\x90\x88 world"));
    for (bTheaterShow* show : {rig.doc->LiveShow(), static_cast<bTheaterShow*>(rig.doc->PreviewShow())}) {
        auto values = TitleValues(*show);
        EXPECT_EQ(values["$social_name"], "dara");
        EXPECT_EQ(values["$social_message"], "Hello \xF0\x9F\x90\x88 world");
        EXPECT_EQ(values["$social_origin"], "twitter");
        EXPECT_EQ(values["$social_profile_img"], "https://img.example/dara");
    }
    glass->pushBlankSocialTitle();
    auto values = TitleValues(*rig.doc->LiveShow());
    EXPECT_EQ(values["$social_name"], "");
    EXPECT_EQ(values["$social_message"], "");
    EXPECT_EQ(values["$social_origin"], "twitter");
}

TEST(gxmWindowGlassSocial, TheRotationShowsEachQueuedPostInTurnAndKeepsTheQueue) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    glass->socialMediaSettings().SetInt32("rotation_frequency", 5);
    for (const char* id : {"1", "2", "3"})
        glass->enqueueSocialPost(SocialPost(id, (std::string("n") + id).c_str(), id));
    glass->clock = 100000000; // microseconds
    glass->enableRotationOfSocialPost(true);
    EXPECT_EQ(glass->SocialRotationPeriod(), 5);
    EXPECT_EQ(glass->NextSocialRotation(), 105000);
    glass->pushSocialPostToTitleShotPeriodically(104999);
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_name"], "") << "not before the period is over";
    std::vector<std::string> shown;
    long long now = 105000;
    for (int i = 0; i < 4; ++i) {
        glass->pushSocialPostToTitleShotPeriodically(now);
        shown.push_back(TitleValues(*rig.doc->LiveShow())["$social_name"]);
        EXPECT_EQ(glass->SocialQueue().size(), 3u);
        EXPECT_EQ(glass->NextSocialRotation(), now + 5000);
        now += 5000;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"n1", "n2", "n3", "n1"}));

    // An empty queue shows the blank title at each turn and queues nothing.
    glass->makeQueueEmpty();
    glass->pushSocialPostToTitleShotPeriodically(now);
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_name"], "");
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_origin"], "twitter");
    EXPECT_TRUE(glass->SocialQueue().empty());
    bool blank = false;
    std::unique_ptr<zRecord> post(glass->getSocialPostFromQueue(blank));
    EXPECT_TRUE(blank);

    glass->enableRotationOfSocialPost(false);
    EXPECT_EQ(glass->NextSocialRotation(), 0);
    glass->enqueueSocialPost(SocialPost("9", "late", "x"));
    glass->pushSocialPostToTitleShotPeriodically(now + 100000);
    EXPECT_EQ(TitleValues(*rig.doc->LiveShow())["$social_name"], "") << "no rotation while it is off";
}

TEST(gxmWindowGlassSocial, QueuedPostsLeaveByIdAndOriginInAnyCaseButNeverByEmptyValues) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    glass->enqueueSocialPost(SocialPost("1", "a", "x", "Twitter"));
    glass->enqueueSocialPost(SocialPost("", "b", "y", "Twitter"));
    glass->enqueueSocialPost(SocialPost("1", "c", "z", "twitter"));
    glass->enqueueSocialPost(SocialPost("2", "d", "w", ""));
    glass->removeSocialPostFromQueue(SocialPost("", "b", "y", "Twitter"));
    glass->removeSocialPostFromQueue(SocialPost("2", "d", "w", ""));
    EXPECT_EQ(glass->SocialQueue().size(), 4u);
    glass->removeSocialPostFromQueue(SocialPost("1", "?", "?", "TWITTER"));
    ASSERT_EQ(glass->SocialQueue().size(), 2u);
    EXPECT_STREQ(glass->SocialQueue()[0]->AsCString(z4CC("snam"), ""), "b");
}

TEST(gxmWindowGlassSocial, DialogAnswersChangeThePeriodAndTheAccountSettings) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    glass->socialMediaSettings().SetInt32("rotation_frequency", 5);
    glass->clock = 50000000;
    glass->enableRotationOfSocialPost(true);
    const long long next = glass->NextSocialRotation();

    zRecord same;
    auto* answer = new zRecord(glass->socialMediaSettings());
    same.AddChild(answer);
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kSocialSettingsDialog), same);
    EXPECT_EQ(glass->NextSocialRotation(), next) << "the same period keeps the next rotation";

    zRecord faster;
    auto* changed = new zRecord(glass->socialMediaSettings());
    changed->SetInt32("rotation_frequency", 10);
    faster.AddChild(changed);
    glass->clock = 60000000;
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kSocialSettingsDialog), faster);
    EXPECT_EQ(glass->SocialRotationPeriod(), 10);
    EXPECT_EQ(glass->NextSocialRotation(), 70000);
    zRecord stored;
    rig.doc->GetSocialMediaSettings(stored);
    EXPECT_EQ(stored.AsInt32("rotation_frequency", 0), 10);

    // The account: the old "twitter_setting" child is replaced and Twitter is used.
    auto* old = new zRecord;
    old->SetCString(zRecord::kXMLTagID, "twitter_setting");
    old->SetCString("username", "before");
    glass->socialMediaSettings().AddChild(old);
    EXPECT_TRUE(SocialDimmed(rig, "cmd_sns_message_feed", false));
    zRecord account;
    auto* fresh = new zRecord;
    fresh->SetCString(zRecord::kXMLTagID, "twitter_setting");
    fresh->SetCString("username", "after");
    fresh->SetBool("is_valid_credential", true);
    fresh->SetInt32("twitter_auth_moode", 2);
    account.AddChild(fresh);
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kTwitterSettingsDialog), account);
    int accounts = 0;
    for (const zRecord* child : glass->socialMediaSettings().ChildList())
        if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), "twitter_setting") == 0) {
            ++accounts;
            EXPECT_STREQ(child->AsCString("username", ""), "after");
        }
    EXPECT_EQ(accounts, 1);
    EXPECT_TRUE(glass->socialMediaSettings().AsBool("use_twitter", false));
    rig.doc->GetSocialMediaSettings(stored);
    EXPECT_TRUE(stored.AsBool("use_twitter", false));
    EXPECT_FALSE(SocialDimmed(rig, "cmd_sns_message_feed", true));
    EXPECT_FALSE(SocialDimmed(rig, "cmd_sns_settings", true));
    EXPECT_FALSE(SocialDimmed(rig, "cmd_sns_create_shot", true));
}

// ---- the timeline window over the main window

namespace mainwin_test {

// Answers every home-timeline fetch with the same three posts.
class ThreePosts : public gxTwitterClient {
public:
    void setConsumerKey(const std::string&) override {}
    void setConsumerSecret(const std::string&) override {}
    void setOAuthTokenKey(const std::string&) override {}
    void setOAuthTokenSecret(const std::string&) override {}
    bool oAuthRequestToken(std::string&) override { return false; }
    void setOAuthPin(const std::string&) override {}
    bool oAuthAccessToken() override { return false; }
    void getOAuthTokenKey(std::string&) override {}
    void getOAuthTokenSecret(std::string&) override {}
    void getOAuthScreenName(std::string&) override {}
    bool timelineHomeGet(const std::string&, const std::string&, unsigned, bool, bool, bool) override {
        return true;
    }
    bool timelineUserGet(bool, bool, unsigned, const std::string&, bool, const std::string&,
                         const std::string&) override {
        return true;
    }
    bool favoriteGet(const std::string&, const std::string&, unsigned, const std::string&, bool,
                     bool) override {
        return true;
    }
    bool search(const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string&, bool) override {
        return true;
    }
    void getLastWebResponse(std::string& body) override {
        body =
            R"([{"id_str":"30","text":"zeta","created_at":"Wed Aug 27 13:08:47 +0000 2008","user":{"screen_name":"bob"}},
                   {"id_str":"20","text":"alpha","created_at":"Wed Aug 27 13:08:46 +0000 2008","user":{"screen_name":"Carl"}},
                   {"id_str":"10","text":"mid","created_at":"Wed Aug 27 13:08:45 +0000 2008","user":{"screen_name":"amy"}}])";
    }
};

class TokenStore : public gxCredentialStore {
public:
    bool Get(const char*, std::string& value) override {
        value = "tok";
        return true;
    }
    bool Set(const char*, const char*) override { return true; }
    void Remove(const char*) override {}
};

class TestTimelineGlass : public gxSocialMediaGlass {
public:
    using gxSocialMediaGlass::gxSocialMediaGlass;
    std::vector<std::string> alerts;
    long long clock = 1000000;

protected:
    long long now_ms() override { return clock; }
    void show_alert(eDialogOptions& options) override {
        alerts.push_back(std::string(options.message.Str()) + "|" + options.informative.Str());
    }
};

struct TimelineRig {
    Rig rig;
    TokenStore tokens;
    TestMainGlass* main = nullptr;
    TestTimelineGlass* timeline = nullptr;
    TestWindow* window = nullptr;

    explicit TimelineRig(bool signedIn = true) {
        main = rig.Open();
        gxSocialNetwork::SetCredentialStore(signedIn ? &tokens : nullptr);
        gxTwitter::SetClientFactory([] { return static_cast<gxTwitterClient*>(new ThreePosts); });
        rig.store.RegisterView("ewGridList", eView::Factory);
        EXPECT_EQ(rig.store.Load((kAppResources / "sns_socialMedia_gui.xml").c_str(), nullptr), 0);
        zRecord settings;
        settings.SetBool("use_twitter", true);
        settings.SetCString("GUID_prefix", "rig");
        settings.SetInt32("rotation_frequency", 5);
        main->socialMediaSettings().Copy(settings, true, false);
        main->socialTimelineAggregator()->setUp(settings);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='t'><rect left='0' top='0' width='820' height='560'/></window>");
        window = static_cast<TestWindow*>(rig.wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(rig.store.NewGUI(rig.app.Purse(), "/app/gui/*[@name='sns_socialMedia_gui']", &top), 0);
        eSash* sash = new eSash(rig.app.Purse(), rig.wm->SashData(), rig.wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        rig.wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        timeline = new TestTimelineGlass(*rig.basket);
        timeline->setParentWindowGlass(main);
        timeline->setAggregator(main->socialTimelineAggregator());
        window->EmbedGlass(timeline);
        timeline->setSocialMediaSetting(&main->socialMediaSettings());
        timeline->checkRotateMessagesButton(false);
    }
    ~TimelineRig() {
        gxTwitter::SetClientFactory(nullptr);
        gxSocialNetwork::SetCredentialStore(nullptr);
    }
    // Loads on the worker and carries its screen changes over with a tick.
    void Load() {
        const int before = timeline->Loads();
        timeline->populatePostsListInitially();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (timeline->Loads() <= before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(timeline->Loads(), before) << "the worker did not load within a minute";
        timeline->Ticker_Tick(timeline->clock);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const zRecord* e : timeline->Source().Rows().ChildList())
            names.push_back(e->AsCString(z4CC("snam"), ""));
        return names;
    }
};

} // namespace mainwin_test

TEST(gxSocialMediaGlass, LoadedPostsShowWithTheirCountAndSortByAuthorOrTime) {
    TimelineRig t;
    t.Load();
    EXPECT_TRUE(t.timeline->alerts.empty()) << t.timeline->alerts.front();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"bob", "Carl", "amy"}));
    EXPECT_EQ(t.timeline->CountText(), "Total messages: 3");
    t.timeline->headerClicked(3);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Carl", "bob", "amy"})) << "first click: Z to A";
    t.timeline->headerClicked(3);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"amy", "bob", "Carl"}));
    t.timeline->headerClicked(2);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"bob", "Carl", "amy"})) << "time, newest first";
    t.timeline->headerClicked(2);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"amy", "Carl", "bob"}));
    t.timeline->headerClicked(4);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"amy", "Carl", "bob"})) << "other columns do nothing";

    t.timeline->checkRotateMessagesButton(true);
    EXPECT_EQ(t.timeline->CountText(), "0 of 3");
    t.timeline->HandleCommand("cmd_socialMedia_deleteAll");
    EXPECT_EQ(t.timeline->CountText(), "");
}

TEST(gxSocialMediaGlass, TheLiveButtonPutsOnePostIntoTheTitlesAtATime) {
    TimelineRig t;
    t.Load();
    t.timeline->gridMouseDown(1, 1);
    EXPECT_EQ(TitleValues(*t.rig.doc->LiveShow())["$social_message"], "alpha");
    EXPECT_EQ(t.timeline->DisplayedIndex(), 1);
    EXPECT_TRUE(t.timeline->Source().Select_IsRow(1));
    t.timeline->gridMouseDown(0, 1);
    EXPECT_EQ(TitleValues(*t.rig.doc->LiveShow())["$social_message"], "zeta");
    EXPECT_FALSE(t.timeline->Source().Select_IsRow(1)) << "the other row lost its live state";
    EXPECT_STREQ(t.timeline->Source().PictureName(0, z4CC("PLiv")), "Live.png");
    EXPECT_STREQ(t.timeline->Source().PictureName(1, z4CC("PLiv")), "Live-none.png");
    t.timeline->gridMouseDown(0, 1);
    EXPECT_EQ(TitleValues(*t.rig.doc->LiveShow())["$social_message"], "") << "switched off: the blank title";
}

TEST(gxSocialMediaGlass, ADeleteNeedsPressAndReleaseOnTheSameButton) {
    TimelineRig t;
    t.Load();
    t.timeline->gridMouseDown(0, 5);
    EXPECT_STREQ(t.timeline->Source().PictureName(0, z4CC("PDel")), "Delete-down.png");
    t.timeline->gridCellClicked(2, 5); // released over another row
    EXPECT_EQ(t.Names().size(), 3u);
    EXPECT_STREQ(t.timeline->Source().PictureName(0, z4CC("PDel")), "Delete.png");
    t.timeline->gridMouseDown(1, 5);
    t.timeline->gridCellClicked(1, 5);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"bob", "amy"}));
    EXPECT_EQ(t.timeline->CountText(), "Total messages: 2");
    EXPECT_EQ(t.main->socialTimelineAggregator()->AllPosts().ChildCount(), 2);
}

TEST(gxSocialMediaGlass, TickedPostsJoinTheMainWindowsRotation) {
    TimelineRig t;
    t.Load();
    t.timeline->checkRotateMessagesButton(true);
    EXPECT_TRUE(t.main->SocialRotationOn());
    t.timeline->gridMouseDown(0, 0);
    t.timeline->gridMouseDown(2, 0);
    t.timeline->gridCellClicked(2, 0);
    EXPECT_EQ(t.main->SocialQueue().size(), 2u);
    EXPECT_EQ(t.timeline->CountText(), "2 of 3");
    EXPECT_STREQ(t.timeline->Source().PictureName(2, z4CC("PSel")), "Check-on.png");
    EXPECT_STREQ(t.timeline->Source().PictureName(1, z4CC("PSel")), "Check-off.png");
    t.timeline->gridMouseDown(0, 0); // unticked: leaves the queue
    EXPECT_EQ(t.main->SocialQueue().size(), 1u);
    t.timeline->HandleCommand("cmd_socialMedia_selectAll");
    EXPECT_EQ(t.main->SocialQueue().size(), 3u);
    EXPECT_EQ(t.timeline->CountText(), "3 of 3");
    t.timeline->checkRotateMessagesButton(false);
    EXPECT_FALSE(t.main->SocialRotationOn());
    EXPECT_TRUE(t.main->SocialQueue().empty());
}

TEST(gxSocialMediaGlass, TypedPeriodsAreKeptWithinTheirLimits) {
    TimelineRig t;
    const struct {
        const char* text;
        int stored;
    } refresh[] = {{"45", 60}, {"3000", 3000}, {"abc", 90}, {"", 90}, {"120", 120}};
    for (const auto& c : refresh) {
        t.timeline->refreshPeriodTyped(c.text);
        EXPECT_EQ(t.main->socialMediaSettings().AsInt32("refresh_frequency", -1), c.stored) << c.text;
        EXPECT_EQ(t.timeline->NextRefresh(), t.timeline->clock + c.stored * 1000LL) << c.text;
    }
    const struct {
        const char* text;
        int stored;
    } rotation[] = {{"0", 1}, {"-4", 1}, {"x", 5}, {"12", 12}};
    for (const auto& c : rotation) {
        t.timeline->rotationPeriodTyped(c.text);
        EXPECT_EQ(t.main->socialMediaSettings().AsInt32("rotation_frequency", -1), c.stored) << c.text;
    }
    // A stored period below a minute loads as 90 seconds.
    zRecord settings;
    settings.SetInt32("refresh_frequency", 45);
    t.timeline->setSocialMediaSetting(&settings);
    EXPECT_EQ(t.timeline->RefreshPeriod(), 90);
}

TEST(gxSocialMediaGlass, AMissingAccountIsReportedOnTheMainThread) {
    TimelineRig t(false);
    t.Load();
    EXPECT_TRUE(t.Names().empty());
    EXPECT_EQ(t.timeline->alerts, (std::vector<std::string>{"p_warn_twitter_credential_invalid|"}));
}

// The account dialog in a window of its own description, as the main window opens it.
struct AccountDialog {
    TestWindow* window = nullptr;
    gxTwitterSettingsGlass* glass = nullptr;
    AccountDialog(mainwin_test::TimelineRig& t) {
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='a'><rect left='0' top='0' width='440' height='240'/></window>");
        window = static_cast<TestWindow*>(t.rig.wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(t.rig.store.NewGUI(t.rig.app.Purse(), "/app/gui/*[@name='sns_twitter_settings_gui']", &top),
                  0);
        eSash* sash = new eSash(t.rig.app.Purse(), t.rig.wm->SashData(), t.rig.wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        t.rig.wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        fSash = sash;
        fManager = t.rig.wm.get();
        glass = new gxTwitterSettingsGlass(*t.rig.app.Purse(), t.main->SashObserverID(), t.main);
        window->EmbedGlass(glass);
        t.rig.wm->Drain();
        sashID = glass->SashObserverID();
    }
    ~AccountDialog() { Close(); }
    // Closed as Cancel closes it.
    void Close() {
        if (!window) return;
        const int id = window->WindowID();
        EXPECT_TRUE(glass->HandleCommand("cmd_cancel"));
        fManager->Drain();
        EXPECT_EQ(fManager->WindowByID(id), nullptr) << "the dialog did not close";
        window = nullptr;
    }
    eView* View(const char* name) { return window ? fSash->ViewFindByName(name) : nullptr; }
    int sashID = 0;

private:
    eSash* fSash = nullptr;
    TestWindowManager* fManager = nullptr;
};

TEST(gxTwitterSettingsGlass, EveryAuthoriseClickAsksAndTheDialogListensToTheDestinationsWhileOpen) {
    mainwin_test::TimelineRig t(false);
    gxDestinationManager::Startup(&t.rig.app);
    ASSERT_NE(gxDestinationManager::Default(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        AccountDialog dialog(t);
        ASSERT_NE(dialog.View("PIN_field_col2"), nullptr);
        EXPECT_EQ(dialog.glass->Mode(), gxTwitterSettingsGlass::kNotAuthorised);
        EXPECT_FALSE(dialog.View("PIN_field_col2")->IsVisible(false));
        // Each dialog's first click asks for the PIN, whatever the dialog before saw.
        EXPECT_TRUE(dialog.glass->HandleCommand("cmd_get_authentication_twitter"));
        EXPECT_EQ(dialog.glass->Mode(), gxTwitterSettingsGlass::kWaitingForPIN);
        EXPECT_TRUE(dialog.View("PIN_field_col2")->IsVisible(false));
        EXPECT_FALSE(dialog.View("authentication_button_col2")->IsVisible(false));
        // A second click asks again.
        dialog.glass->SetAuthenticationMode(gxTwitterSettingsGlass::kNotAuthorised);
        EXPECT_TRUE(dialog.glass->HandleCommand("cmd_twitter_changeUser"));
        EXPECT_EQ(dialog.glass->Mode(), gxTwitterSettingsGlass::kWaitingForPIN);

        // The dialog listens to the destination manager while it is open, and no longer.
        gxDestinationManager* manager = gxDestinationManager::Default();
        EXPECT_TRUE(dialog.glass->Observing());
        EXPECT_EQ(manager->StopObserving(dialog.sashID), 0) << "listed while open";
        manager->Observe(dialog.sashID);
        dialog.Close();
        EXPECT_EQ(manager->StopObserving(dialog.sashID), -1) << "gone once closed";
    }
    gxDestinationManager::Shutdown();
}

TEST(gxmWindowGlassSocial, TheSocialShotCommandMakesAShotOfTheSocialTitleTemplate) {
    Rig rig;
    TestMainGlass* glass = rig.Open();
    bAssetManager& assets = *rig.doc->AssetManager();
    rig.doc->SetDirty(false);
    const int before = assets.CountAssets(0);
    EXPECT_TRUE(glass->HandleCommand("cmd_sns_create_shot"));
    EXPECT_EQ(assets.CountAssets(0), before) << "without the social title nothing is made";
    EXPECT_FALSE(rig.doc->IsDirty());

    zRecord title;
    bAssetUtils::create_empty_veil_asset_record(title, kBeMediaTitleTemplate, "default_social_media");
    bAssetAccessor(&title).SetName("Social Post");
    title.AddChild(new zRecord("veil_graphic"));
    int titleAsset = 0;
    ASSERT_EQ(assets.AddAsset(title, &titleAsset, nullptr, false), 0);
    const int withTitle = assets.CountAssets(0);
    // The title's renderer of this rig describes no source, so the shot gets
    // no title record: the command stops there, after making the shot.
    glass->createSocialShot();
    int named = 0;
    for (int i = 0; i < assets.CountAssets(0); ++i) {
        zRecord info;
        if (assets.GetAssetInformation(assets.AssetAt(i, 0), info) == 0 &&
            std::strcmp(bAssetAccessorRO(&info).Name(), "Social Post") == 0)
            ++named;
    }
    EXPECT_GE(assets.CountAssets(0), withTitle + 2) << "an empty title and its shot";
    EXPECT_GE(named, 2) << "the template and the shot's own title";
}

// ---- the Riverlet account

namespace {

// A login answer of the service with one channel.
zRecord RiverletLogin(const char* session) {
    zRecord answer;
    answer.SetCString("sessionId", session);
    answer.SetCString("userId", "U1");
    auto* channels = new zRecord("channels");
    auto* channel = new zRecord();
    channel->SetCString("channelCode", "c1");
    channel->SetCString("title", "First");
    channels->AddChild(channel);
    answer.AddChild(channels);
    return answer;
}

// A private configuration folder: the keychain's file lives there.
struct PrivateConfig {
    PrivateConfig() {
        char tmpl[] = "/tmp/mainwin_riverlet_XXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
        for (const char* name : {"XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* value = getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    }
    ~PrivateConfig() {
        for (const auto& [name, value] : saved)
            value ? (void)setenv(name.c_str(), value->c_str(), 1) : (void)unsetenv(name.c_str());
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

TEST(gxmWindowGlass, TheRiverletSessionIsRefreshedEveryTenMinutesOfTheTickerAndLoggedOutWhenTheWindowGoes) {
    std::vector<std::string> log;
    {
        Rig rig;
        TestMainGlass* glass = rig.Open();
        glass->riverletLog = &log;
        long long now = 5000000;
        glass->Ticker_Tick(now);
        glass->Ticker_Tick(now += gxmWindowGlass::kRiverletRefreshPeriod);
        EXPECT_TRUE(log.empty()) << "nothing is refreshed without a session";

        glass->Riverlet().SetRecord(RiverletLogin("S1"));
        const long long signedIn = now += 33;
        glass->Ticker_Tick(signedIn);
        const struct {
            long long at;
            size_t requests;
        } ticks[] = {{signedIn + 33, 0},
                     {signedIn + gxmWindowGlass::kRiverletRefreshPeriod - 1, 0},
                     {signedIn + gxmWindowGlass::kRiverletRefreshPeriod, 1},
                     {signedIn + gxmWindowGlass::kRiverletRefreshPeriod + 33, 1},
                     {signedIn + 2 * gxmWindowGlass::kRiverletRefreshPeriod - 1, 1},
                     {signedIn + 2 * gxmWindowGlass::kRiverletRefreshPeriod, 2}};
        for (const auto& t : ticks) {
            glass->Ticker_Tick(t.at);
            EXPECT_EQ(log.size(), t.requests) << "at " << t.at - signedIn << " ms";
        }
        EXPECT_EQ(log.back(), "refresh S1");
        // The window closes (its glass goes with it).
        rig.wm->prepare_close(rig.window);
        rig.window->Close();
        ASSERT_EQ(log.size(), 3u) << "the closing window logs out, once";
        EXPECT_EQ(log.back(), "logout S1");
    }
}

TEST(gxmWindowGlass,
     TheRiverletLoginFillsTheDocumentsOutputsAndPreferencesAndMovesAnOldPasswordToTheKeychain) {
    PrivateConfig config;
    Rig rig;
    TestMainGlass* glass = rig.Open();
    // What an earlier version kept: the password in the document's preferences.
    RiverletDocPrefs prefs(*rig.doc);
    zString cipher("pw-old");
    zRecord login;
    login.SetBool("rememberMe", true);
    login.SetCString("userName", "ann");
    login.SetBool("rememberPwd", true);
    login.SetCString("userPwd", cipher.TeanEncode(RiverletLoginDialog::PasswordKey()));
    prefs.Set("login", login);
    zRecord settings;
    settings.SetCString("channelCode", "c2");
    settings.SetCString("encoding_preset", "Riverlet 720p");
    prefs.Set("settings", settings);

    std::string user, password, channel, preset;
    glass->onRiverletDialog = [&](unsigned what, eDialogGlass* dialog) {
        ASSERT_EQ(what, gxmWindowGlass::kRiverletLoginDialog);
        auto* shown = dynamic_cast<RiverletLoginDialog*>(dialog);
        ASSERT_NE(shown, nullptr);
        zRecord& broadcast = shown->Broadcast();
        user = broadcast.AsCString("output_username", "");
        zString kept;
        FlashAuthAdobe::GetPassword(broadcast, kept);
        password = kept.Str() ? kept.Str() : "";
        channel = broadcast.AsCString("selected_channel_code", "");
        preset = moOutputAccessor(broadcast).PresetName() ? moOutputAccessor(broadcast).PresetName() : "";
        // What the dialog writes once the channel's server has answered.
        glass->Riverlet().SetRecord(RiverletLogin("S9"));
        glass->Riverlet().Write(broadcast, true);
        moOutputAccessor(broadcast).SetURL("rtmp://media.example/broadcaster/c1");
    };
    ASSERT_TRUE(glass->HandleCommand("cmd_riverlet_open_login"));
    ASSERT_EQ(glass->riverletDialogs, (std::vector<std::string>{RiverletLoginDialog::kGuiFile}));
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(password, "pw-old") << "the password of the preferences signs in";
    EXPECT_EQ(channel, "c2");
    EXPECT_EQ(preset, "Riverlet 720p");

    zRecord result;
    result.SetBool("riverlet_cancelled", false);
    result.SetBool("riverlet_loggedin", true);
    result.SetBool("record_to_riverlet", true);
    result.SetCString("riverlet_channel_code", "c1");
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kRiverletLoginDialog), result);

    zRecord outputs;
    rig.doc->GetUserAdvancedOutputSettings(outputs);
    const zRecord* riverlet = nullptr;
    for (const zRecord* output : outputs.ChildList())
        if (std::strcmp(moOutputAccessor(const_cast<zRecord*>(output)).OutputBranding() ?: "", "riverlet") ==
            0)
            riverlet = output;
    ASSERT_NE(riverlet, nullptr) << "the document has the Riverlet broadcast";
    EXPECT_STREQ(moOutputAccessor(const_cast<zRecord*>(riverlet)).URL(),
                 "rtmp://media.example/broadcaster/c1");
    zString kept;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(*riverlet, kept));
    EXPECT_STREQ(kept.Str(), "pw-old");
    prefs.Get("login", login);
    EXPECT_FALSE(login.ExistsName("userPwd")) << "the preferences no longer hold the password";
    EXPECT_STREQ(login.AsCString("userName", ""), "ann");
    prefs.Get("settings", settings);
    EXPECT_STREQ(settings.AsCString("channelCode", ""), "c1");
    EXPECT_TRUE(prefs.AsBool("recording", "recordToRiverlet"));
    zRecord section;
    rig.doc->GetSection(RiverletDocPrefs::kSection, section);
    zString text;
    bJSON::RecordToJSON(text, section);
    EXPECT_EQ(std::string(text.Str() ? text.Str() : "").find("pw-old"), std::string::npos);

    // A cancelled dialog changes nothing.
    glass->onRiverletDialog = nullptr;
    ASSERT_TRUE(glass->HandleCommand("cmd_riverlet_open_login"));
    zRecord cancelled;
    cancelled.SetBool("riverlet_cancelled", true);
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kRiverletLoginDialog), cancelled);
    zRecord after;
    rig.doc->GetUserAdvancedOutputSettings(after);
    EXPECT_EQ(after.ChildCount(), outputs.ChildCount());
}

TEST(gxmWindowGlass, ARiverletBroadcastTheServiceRecordedAsksForTheRecordingsTitleWhenItStops) {
    Rig rig;
    zRecord outputs;
    auto* broadcast = new zRecord;
    moOutputAccessor access(broadcast);
    access.SetOutputBranding("riverlet");
    access.SetOutputType(2);
    access.SetOutputUniqueID(7);
    outputs.AddChild(broadcast);
    auto* other = new zRecord;
    moOutputAccessor(other).SetOutputBranding("Twitch");
    moOutputAccessor(other).SetOutputType(2);
    moOutputAccessor(other).SetOutputUniqueID(8);
    outputs.AddChild(other);
    rig.doc->SetAdvancedOutputSettings(outputs);
    TestMainGlass* glass = rig.Open();
    auto stopped = [&](int id) {
        zRecord message;
        message.SetInt32(gxmWindowGlass::kUniqueID, id);
        glass->handle_Default(gxActions::kOutputStopped, &message, nullptr, nullptr);
    };
    RiverletDocPrefs prefs(*rig.doc);
    stopped(7);
    EXPECT_TRUE(glass->riverletDialogs.empty()) << "the service did not record";
    prefs.SetBool("recording", "recordToRiverlet", true);
    stopped(8);
    EXPECT_TRUE(glass->riverletDialogs.empty()) << "not a Riverlet broadcast";
    zRecord kept;
    kept.SetCString("title", "Last week");
    kept.SetCString("tags", "news");
    prefs.Set("recording_meta_data", kept);
    unsigned asked = 0;
    glass->onRiverletDialog = [&](unsigned what, eDialogGlass*) { asked = what; };
    stopped(7);
    ASSERT_EQ(glass->riverletDialogs, (std::vector<std::string>{RiverletRecordingMetaDataDialog::kGuiFile}));
    EXPECT_EQ(asked, gxmWindowGlass::kRiverletRecordingDialog);
    stopped(7);
    EXPECT_EQ(glass->riverletDialogs.size(), 1u) << "the stop told again while the dialog is open asks once";

    zRecord accepted;
    accepted.SetInt32(z4CC("bttn"), 1);
    auto* metadata = new zRecord;
    metadata->SetCString("title", "Tonight");
    metadata->SetBool("private", true);
    accepted.AddChild(metadata);
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kRiverletRecordingDialog), accepted);
    prefs.Get("recording_meta_data", kept);
    EXPECT_STREQ(kept.AsCString("title", ""), "Tonight");
    EXPECT_TRUE(kept.AsBool("private", false));
    zRecord refused;
    refused.SetInt32(z4CC("bttn"), 2);
    glass->WindowModalCustom_Response(int(gxmWindowGlass::kRiverletRecordingDialog), refused);
    prefs.Get("recording_meta_data", kept);
    EXPECT_STREQ(kept.AsCString("title", ""), "Tonight") << "a refused dialog keeps nothing";
}
