// The main window: construction, child glasses, video views, panels and the
// window information it saves with the document.
#include "gxmWindowGlass.h"

#include "RiverletSession.h"
#include "Social_Network/SocialTimelineAggregator.h"
#include "gxSocialMediaGlass.h"
#include "eSash.h"
#include "eWindowBar_desktop.h"

#include "eFilePanel.h"
#include "gxApp.h"
#include "zTrace.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAudioMeterUpdater.h"
#include "bBeamFunctions.h"
#include "bDecibelConverter.h"
#include "bPrefs.h"
#include "bShot.h"
#include "bSystemInfo.h"
#include "bTheaterShow.h"
#include "eApp.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eWindowManager.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "ewAudioMeter_XI.h"
#include "ewTransport_XI.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxmPopupInfo.h"
#include "gxSplashBuilder.h"
#include "SourceSDKManager.h"
#include "roRenderSession.h"
#include "roShotStatesAnalyzer_XI.h"
#include "eResources.h"
#include "gxmState.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "bPreviewShow.h"
#include "bMediaDisplay.h"
#include "bMediaIcons.h"
#include "roAudioMixer.h"
#include "roOutputDevice.h"
#include "audio/roAudioOutputDevice.h"
#include "zObserverRouterBase.h"
#include "zTime.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

namespace {

constexpr unsigned kAllVariables = 0xFFFFFFFFu;
constexpr unsigned kVert = 0x76657274;   // 'vert'
constexpr unsigned kClicks = 0x636C6B73; // 'clks'

// A view handler that calls back into the window.
class WindowHandler : public zObserverRouterBase {
public:
    using Call = void (*)(gxmWindowGlass&, int);
    WindowHandler(gxmWindowGlass* glass, Call call, int arg) : fGlass(glass), fCall(call), fArg(arg) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fCall(*fGlass, fArg);
        return true;
    }

private:
    gxmWindowGlass* fGlass;
    Call fCall;
    int fArg;
};

bool is_vertical(const eView* view) {
    const eView* parent = view->Parent();
    if (!parent) return true;
    if (parent->VariableTypeByID(eView::kDirection) == zVariable::kText) {
        const char* direction = parent->AsCString(eView::kDirection, "");
        return direction[0] == 'v';
    }
    return parent->AsUInt32(eView::kDirection, 0) == kVert;
}

} // namespace

zString gxmWindowGlass::fUSBOutBandwidthDevice;
bool gxmWindowGlass::fUSBDevicesDialogIgnore = false;

void gxmWindowGlass::Shutdown() {
    fUSBOutBandwidthDevice = "";
}

gxmWindowGlass::gxmWindowGlass(gxBasket& basket, gxmShotGlass* shotGlass, const zRecord*)
    : gxGlass(basket), fMasterMeters(new bAudioMeterUpdater), fPreviewMeters(new bAudioMeterUpdater),
      fShotGlass(shotGlass), fDecibels(new bDecibelConverter), fAggregator(new SocialTimelineAggregator),
      fRiverlet(new RiverletSession) {
    state_initialize();
    restore_saved_transition();
}

gxmWindowGlass::~gxmWindowGlass() {
    // The timeline window outlives this window's aggregator and queue only detached.
    if (fTimelineGlass && window_open(fTimelineWindowID)) fTimelineGlass->Detach();
    delete fMasterMeters;
    delete fPreviewMeters;
    for (gxmPopupInfo* info : fPopups)
        delete info;
    fPopups.clear();
    observe_document(false);
    if (fDurationPopup) fDurationPopup->Release();
    fDecibels->Release();
    delete fFilePanel;
    fRiverlet->Release();
}

gxDocument* gxmWindowGlass::doc() const {
    return Basket().document;
}

void gxmWindowGlass::SetOwnerSash(eSash* sash) {
    gxGlass::SetOwnerSash(sash);
}

void gxmWindowGlass::observe_document(bool on) {
    gxDocument* d = doc();
    if (!d || on == fObserving) return;
    const int observer = SashObserverID();
    const int records[] = {d->AutoLiveID(),          d->LastClickedShotID(), d->AdvancedOutputSettingsID(),
                           d->PrettyNameID(),        d->DirtyID(),           d->VolumeID(),
                           d->PreviewVolumeID(),     d->GoActionID(),        d->AspectRatioID(),
                           d->SocialMediaSettingID()};
    zTableAutoLockWrite lock(&d->Table());
    for (int id : records) {
        if (on)
            d->Table().Observe(observer, id, kAllVariables);
        else
            d->Table().StopObserving(observer, id, kAllVariables);
    }
    // The layers' visibility, as the live show keeps it in the document.
    if (on)
        d->Table().Observe(observer, d->GetLayerVisibilityID(), kAllVariables);
    else
        d->Table().StopObserving(observer, d->GetLayerVisibilityID(), kAllVariables);
    bAssetManager* assets = d->AssetManager();
    if (assets && assets != &d->Table()) {
        zTableAutoLockWrite assetLock(assets);
        if (on)
            assets->Observe(observer, -1, kAllVariables);
        else
            assets->StopObserving(observer, -1, kAllVariables);
    } else if (assets) {
        if (on)
            assets->Observe(observer, -1, kAllVariables);
        else
            assets->StopObserving(observer, -1, kAllVariables);
    }
    fObserving = on;
}

void gxmWindowGlass::install_slider_handlers() {
    AddViewHandler(new WindowHandler(
                       this,
                       [](gxmWindowGlass& g, int) {
                           g.LockWrite();
                           eView* slider = g.ViewFindByName("gxm_master_audio_slider");
                           const float db = slider ? slider->AsFloat(kDecibels, 0.0f) : 0.0f;
                           g.UnlockWrite();
                           if (slider && g.Basket().document)
                               g.Basket().document->SetVolume(g.fDecibels->DecibelToLinear(db));
                       },
                       0),
                   "gxm_master_audio_slider", kDecibels);
    AddViewHandler(new WindowHandler(
                       this,
                       [](gxmWindowGlass& g, int) {
                           g.LockWrite();
                           eView* slider = g.ViewFindByName("gxm_preview_audio_slider");
                           const float db = slider ? slider->AsFloat(kDecibels, 0.0f) : 0.0f;
                           g.UnlockWrite();
                           if (slider && g.Basket().document)
                               g.Basket().document->SetPreviewVolume(g.fDecibels->DecibelToLinear(db));
                       },
                       0),
                   "gxm_preview_audio_slider", kDecibels);
}

void gxmWindowGlass::InstallHandlers() {
    gxDocument* d = doc();
    if (!d || fInstalled) return;
    fInstalled = true;
    // 1.
    observe_document(true);
    // The social settings and the timeline's aggregator over them.
    if (gxActions* actions = Basket().Actions()) actions->GetSocialMediaSettings(fSocialSettings, true);
    fAggregator->setUp(fSocialSettings);
    // 2, 3.
    fCountdownView = ViewIDByName("gxm_countdown_view");
    fCountdownClock = ViewIDByName("gxm_countdown_clock");
    fCountdownShotClock = ViewIDByName("gxm_countdown_clock_shot");
    fCountdownPopup = AddViewHandler(new WindowHandler(
                                         this, [](gxmWindowGlass& w, int) { w.handle_CountdownPopup(); }, 0),
                                     "gxm_countdown_popup", kClicks);
    // 4.
    if (gxAppFunctions* app = Basket().AppFunctions())
        if (Basket().MediaIcons()) app->AddObserverToMainThread(Basket().MediaIcons());
    // 6.
    install_slider_handlers();
    // 7.
    AddGlasses();
    // 8.
    LockWrite();
    set_audio_shot_playing("gxm_preview_layer_audio_title", gxActions::kViewPreview);
    set_audio_shot_playing("gxm_live_layer_audio_title", gxActions::kViewLive);
    UnlockWrite();
    transition_init_one(0, "trans_pop_0");
    transition_init_one(1, "trans_pop_1");
    LockWrite();
    fShotListArea = ViewIDByName("gui_gxm_layer_area");
    fStatsContainer = ViewIDByName("gxm_stats_container");
    fLiveLayerHelpers = ViewIDByName("gxm_live_layers");
    fPreviewLayerHelpers = ViewIDByName("gxm_preview_layers");
    fMasterAudioGroup = ViewIDByName("gxm_master_audio_group");
    fPreviewAudioGroup = ViewIDByName("gxm_preview_audio_group");
    for (const char* name : {"gxm_master_audio_slider", "gxm_preview_audio_slider"}) {
        eView* slider = ViewFindByName(name);
        ewTransport_XI* transport = nullptr;
        if (slider &&
            slider->QueryInterface(ewTransport_XI::kName, reinterpret_cast<void**>(&transport)) == 0 &&
            transport) {
            transport->SetDecibelConverter(fDecibels);
            transport->Release();
        }
    }
    if (eView* duration = ViewFindByName("gxm_duration")) {
        ePopup_XI* popup = nullptr;
        if (duration->QueryInterface(ePopup_XI::kName, reinterpret_cast<void**>(&popup)) == 0 && popup) {
            if (fDurationPopup) fDurationPopup->Release();
            fDurationPopup = popup;
        }
    }
    if (eView* preview = ViewFindByName("gxm_preview_vistrel"))
        if (eView* parent = preview->Parent()) fPreviewContainer = ViewIDByName(parent->Name());
    if (eView* slider = ViewFindByName("gxm_preview_audio_slider"))
        slider->SetFloat(kDecibels, fDecibels->LinearToDecibel(d->GetPreviewVolume()));
    const bool queueMeter = ViewFindByName("gxm_flash_queue_meter") != nullptr;
    UnlockWrite();
    if (queueMeter) setQueueMeter(0.0);

    // 9. The panels as the operator left them.
    gxmState state;
    d->GetGxmState(state);
    toggle_preview(state.IsPreviewShown(true) ? 1 : 0, false);
    toggle_stats(1, true);
    toggle_layer_helpers(state.AreLayerHelpersShown(false) ? 1 : 0, true);
    adjust_audio_volume(d->GetVolume(), Basket().AudioOutputDevice());
    toggle_master_audio(state.IsMasterAudioShown(false) ? 1 : 0, true);
    toggle_gxm_shot(state.IsShotListHidden(false) ? 0 : 1, false);
    if (state.IsLayerPanelShown(false)) {
        state.SetShowLayerPanel(false);
        toggle_layer_panel();
    }
    if (bMediaDisplay* master = Basket().MasterDisplay()) {
        const bool monitor = state.IsMasterAudioMonitorOn(true);
        const bool speakerOn = !master->IsAudioMutedToSpeaker();
        if (monitor != speakerOn) master->SetAudioMutedToSpeaker(!monitor);
    }
    // 10 - 12.
    DataToScreen();
    fTickerPeriod = system_performance() == 4 ? 1000 / 30 : 1000 / 15;
    Ticker_Start(fTickerPeriod);
    set_window_title();
    // 13, 14.
    configureFeedbackDetection(Basket().AudioOutputDevice(), true);
    configureFeedbackDetection(Basket().PreviewAudioOutputDevice(), true);
    hideShowInsertAdvertisement();
    // 15.
    if (hasQueueMeter()) {
        if (gxActions* actions = Basket().Actions()) {
            actions->SetStatisticsObserver(SashObserverID());
            actions->ObserveOutputStateChanges(SashObserverID());
        }
        hideShowFlashQueue();
    }
    // 16 - 18. The mutes the document was saved with.
    if (d->GetMasterMute()) {
        LockWrite();
        if (eView* mute = ViewFindByName("gxm_master_audio_mute")) mute->SetBool(kValue, true);
        UnlockWrite();
        if (roOutputDevice* device = Basket().AudioOutputDevice()) {
            roXIVolume* volume = nullptr;
            if (device->QueryInterface("roXIVolume", reinterpret_cast<void**>(&volume)) == 0 && volume) {
                volume->ToggleMute(true);
                volume->Release();
            }
        }
    }
    if (d->GetSpeakerMute()) {
        LockWrite();
        if (eView* mute = ViewFindByName("gxm_master_audio_out_mute")) mute->SetBool(kValue, false);
        UnlockWrite();
        if (fLiveView) fLiveView->SetAudioMutedToSpeaker(true);
    }
    {
        const bool previewMute = d->GetPreviewMute();
        LockWrite();
        if (eView* mute = ViewFindByName("gxm_preview_audio_out_mute")) mute->SetBool(kValue, !previewMute);
        UnlockWrite();
        if (fPreviewView) fPreviewView->SetAudioMutedToSpeaker(previewMute);
        if (!d->GetSpeakerMute() && previewMute && fLiveView) fLiveView->SetAudioMutedToSpeaker(false);
    }
}

void gxmWindowGlass::AddGlasses() {
    fLiveView = new gx3DViewGlass(Basket());
    EmbedGlass(fLiveView);
    fPreviewView = new gx3DViewGlass(Basket());
    EmbedGlass(fPreviewView);
    add_panels();

    gxDocument* d = doc();
    int width = 0, height = 0;
    if (d) d->CalculateWidthHeightForAspectType(&width, &height);
    moMediaRecord format;
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetFloat(kMoFPS, 30.0f);
    const int failed = Initalize3DSystem(format);
    if (failed != 0) {
        zTrace::Default()->TraceNote("main window video views not made: %d\n", failed);
        eDialogOptions options(0, "app_no_3d_header", "app_no_3d_body", true);
        show_alert(options);
    }
}

int gxmWindowGlass::Initalize3DSystem(const moMediaRecord& format) {
    gxDocument* d = doc();
    gxMediaSystem* media = Basket().MediaSystem();
    if (!d || !media || !d->LiveShow() || !d->PreviewShow() || !media->MasterClock()) return -1;
    int result = fLiveView->Initalize("gxm_live_vistrel", *d->LiveShow(), format, *media->MasterClock(), 2,
                                      Basket().AudioOutputDevice(), Basket().MasterDisplay());
    if (result != 0) return result;
    // The source plug-ins hear which of their shots the program shows.
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) {
        roShotStatesAnalyzer_XI* analyzer = nullptr;
        bMediaDisplay* display = fLiveView->MediaDisplay();
        if (sdk->QueryInterface("roShotStatesAnalyzer_XI", reinterpret_cast<void**>(&analyzer)) == 0 &&
            analyzer) {
            if (display && display->VideoSession()) display->VideoSession()->SetShotStateAnalyzer(analyzer);
            analyzer->Release();
        }
    }
    fLiveView->StartTicking();
    if (fLiveView->OutputDevice()) media->SetFirstVideoOutput(fLiveView->OutputDevice());
    result = fPreviewView->Initalize("gxm_preview_vistrel", *d->PreviewShow(), format, *media->MasterClock(),
                                     0, Basket().PreviewAudioOutputDevice(), nullptr);
    // No social post is shown before one is chosen.
    pushBlankSocialTitle();
    return result;
}

// ---- panels

bool gxmWindowGlass::view_visible(int viewID, bool inherit) {
    eView* view = viewID ? ViewByID(viewID) : nullptr;
    return view && view->IsVisible(inherit);
}

bool gxmWindowGlass::set_view_visibility(eView* view, bool visible, bool relayout, eView* splitter) {
    if (!view) return false;
    const bool vertical = is_vertical(view);
    int change = 0;
    if (splitter) {
        const int size = vertical ? view->Height() : view->Width();
        if (visible) {
            if (splitter->ExistsID(kValue)) splitter->SetFloat(kSavedValue, splitter->AsFloat(kValue, 0.0f));
            splitter->SetFloat(kValue, 1.0f);
            view->SetInt32(eView::kResizeBy, -size);
            change = size;
        } else {
            // The size the view had when it was shown, given back.
            change = view->ExistsID(eView::kResizeBy) ? view->AsInt32(eView::kResizeBy, 0) : -size;
            if (splitter->ExistsID(kSavedValue))
                splitter->SetFloat(kValue, splitter->AsFloat(kSavedValue, 0.0f));
        }
    }
    view->SetVisibility(visible);
    if (relayout) {
        view->ForceReLayout(vertical ? 0 : change, vertical ? change : 0);
    } else {
        view->RecomputeMinMax();
    }
    return view->IsVisible(false);
}

bool gxmWindowGlass::toggle_view(eView* view, bool relayout, eView* splitter) {
    if (!view) return false;
    return set_view_visibility(view, !view->IsVisible(false), relayout, splitter);
}

bool gxmWindowGlass::toggle_by_id(int viewID, int wanted, bool relayout, eView* splitter) {
    LockWrite();
    eView* view = viewID ? ViewByID(viewID) : nullptr;
    bool visible = view && view->IsVisible(false);
    if (view && (wanted < 0 || (wanted != 0) != visible)) visible = toggle_view(view, relayout, splitter);
    UnlockWrite();
    return visible;
}

bool gxmWindowGlass::toggle_preview(int wanted, bool relayout) {
    if (!fPreviewContainer || !fPreviewAudioGroup || !fMasterAudioGroup)
        return view_visible(fPreviewContainer, false);
    LockWrite();
    eView* container = ViewByID(fPreviewContainer);
    const bool current = container && container->IsVisible(false);
    UnlockWrite();
    if (!container || (wanted >= 0 && (wanted != 0) == current)) {
        // A preview the window's description shows from the start plays
        // from the start: its picture, its sound and its meters.
        if (container && current && !fPreviewTicking && fPreviewView) {
            fPreviewView->StartTicking();
            fPreviewTicking = true;
        }
        return current;
    }
    const char* icon;
    bool shown;
    if (current) {
        shown = toggle_by_id(fPreviewContainer, 0, relayout, nullptr);
        if (fPreviewView) fPreviewView->StopTicking();
        fPreviewTicking = false;
        icon = "preview_off.png";
    } else {
        if (fPreviewView) fPreviewView->StartTicking();
        fPreviewTicking = fPreviewView != nullptr;
        shown = toggle_by_id(fPreviewContainer, 1, relayout, nullptr);
        icon = "preview_on.png";
    }
    LockWrite();
    const bool master = view_visible(fMasterAudioGroup, false);
    if (eView* group = ViewByID(fPreviewAudioGroup)) {
        if (group->IsVisible(false) != (master && shown))
            set_view_visibility(group, master && shown, relayout, nullptr);
    }
    if (eView* button = ViewFindByName("wb_preview")) button->SetCString(kIcon, icon);
    UnlockWrite();
    // The window's toolbar shows the same picture.
    if (eWindowBar_XI* bar = Sash() ? Sash()->WindowBarXI() : nullptr) {
        bar->SetImageByCommand("cmd_toggle_preview", icon);
        bar->Release();
    }
    return shown;
}

bool gxmWindowGlass::toggle_stats(int wanted, bool relayout) {
    return toggle_by_id(fStatsContainer, wanted, relayout, nullptr);
}

bool gxmWindowGlass::toggle_layer_helpers(int wanted, bool relayout) {
    const bool before = view_visible(fLiveLayerHelpers, false);
    if (wanted >= 0 && (wanted != 0) == before) return before;
    const bool shown = toggle_by_id(fLiveLayerHelpers, wanted, relayout, nullptr);
    toggle_by_id(fPreviewLayerHelpers, shown ? 1 : 0, relayout, nullptr);
    return shown;
}

bool gxmWindowGlass::toggle_master_audio(int wanted, bool relayout) {
    if (!fMasterAudioGroup || !fPreviewAudioGroup || !fPreviewContainer)
        return view_visible(fMasterAudioGroup, false);
    gxDocument* d = doc();
    const bool before = view_visible(fMasterAudioGroup, false);
    bool shown = before;
    if (wanted < 0 || (wanted != 0) != before) {
        shown = toggle_by_id(fMasterAudioGroup, wanted, relayout, nullptr);
        LockWrite();
        const bool meters =
            ViewFindByName("gxm_master_audio_left") && ViewFindByName("gxm_master_audio_right");
        UnlockWrite();
        if (meters)
            toggle_audio_controls(shown, Basket().AudioOutputDevice(), fMasterMeters, "gxm_master_audio_left",
                                  "gxm_master_audio_right", d ? d->GetVolume() : 1.0f);
    } else if (shown && !fMasterMetersAttached) {
        // A window whose description shows the group from the start has
        // its program meters attached here, or they would never move.
        toggle_audio_controls(true, Basket().AudioOutputDevice(), fMasterMeters, "gxm_master_audio_left",
                              "gxm_master_audio_right", d ? d->GetVolume() : 1.0f);
    }
    LockWrite();
    const bool previewGroup = shown && view_visible(fPreviewContainer, false);
    if (eView* group = ViewByID(fPreviewAudioGroup))
        if (group->IsVisible(false) != previewGroup)
            set_view_visibility(group, previewGroup, relayout, nullptr);
    UnlockWrite();
    toggle_audio_controls(previewGroup, Basket().PreviewAudioOutputDevice(), fPreviewMeters,
                          "gxm_preview_audio_left", "gxm_preview_audio_right",
                          d ? d->GetPreviewVolume() : 1.0f);
    return shown;
}

bool gxmWindowGlass::toggle_gxm_shot(int wanted, bool relayout) {
    LockWrite();
    eView* splitter = ViewFindByName(kSplitterName);
    UnlockWrite();
    return toggle_by_id(fShotListArea, wanted, relayout, splitter);
}

void gxmWindowGlass::toggle_layer_panel() {
    LockWrite();
    const bool open = view_visible(ViewIDByName("gxm_layer_panel"), false);
    if (eView* bar = ViewFindByName("gxm_layer_splitter_bar")) {
        bar->SetFloat(kValue, open ? 0.0f : 1.0f);
        bar->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

bool gxmWindowGlass::is_layer_panel_open() {
    LockWrite();
    const bool open = view_visible(ViewIDByName("gxm_layer_panel"), false);
    UnlockWrite();
    return open;
}

void gxmWindowGlass::toggle_audio_controls(bool show, roOutputDevice* device, bAudioMeterUpdater* updater,
                                           const char* left, const char* right, float linearVolume) {
    LockWrite();
    eView* leftView = ViewFindByName(left);
    eView* rightView = ViewFindByName(right);
    ewAudioMeter_XI* leftMeter = nullptr;
    ewAudioMeter_XI* rightMeter = nullptr;
    if (leftView) leftView->QueryInterface(ewAudioMeter_XI::kName, reinterpret_cast<void**>(&leftMeter));
    if (rightView) rightView->QueryInterface(ewAudioMeter_XI::kName, reinterpret_cast<void**>(&rightMeter));
    const bool program = updater == fMasterMeters;
    if (leftMeter && rightMeter && updater) {
        // Shown twice, the pair is still fed once.
        updater->RemoveMeter(0);
        if (program) fMasterMetersAttached = false;
        if (show) {
            leftMeter->Reset();
            rightMeter->Reset();
            roXIAudioLevels* levels = nullptr;
            if (device && device->QueryInterface("roXIAudioLevels", reinterpret_cast<void**>(&levels)) == 0 &&
                levels) {
                updater->AddMeter(levels, leftMeter, rightMeter);
                levels->Release();
                if (program) fMasterMetersAttached = true;
            }
            if (eView* slider =
                    ViewFindByName(program ? "gxm_master_audio_slider" : "gxm_preview_audio_slider"))
                slider->SetFloat(kDecibels, fDecibels->LinearToDecibel(linearVolume));
        }
    }
    if (leftMeter) leftMeter->Release();
    if (rightMeter) rightMeter->Release();
    UnlockWrite();
}

void gxmWindowGlass::adjust_audio_volume(float linearVolume, roOutputDevice* device) {
    if (!device) return;
    roXIVolume* volume = nullptr;
    if (device->QueryInterface("roXIVolume", reinterpret_cast<void**>(&volume)) != 0 || !volume) return;
    volume->SetLinearGain(linearVolume);
    volume->Release();
}

void gxmWindowGlass::set_audio_shot_playing(const char* viewName, int view) {
    eView* title = ViewFindByName(viewName);
    gxActions* actions = Basket().Actions();
    gxDocument* d = doc();
    if (!title || !actions || !d || !d->AssetManager()) return;
    bShot shot;
    const char* name = "";
    zRecord info;
    if (actions->GetShotForLayer(shot, kgxMasterLayerAudio, view) == 0 && shot.EventID() != 0) {
        int asset = 0;
        if (d->AssetManager()->AssetIDForShotID(shot.EventID(), &asset) == 0 && asset &&
            d->AssetManager()->GetAssetInformation(asset, info) == 0)
            name = bAssetAccessorRO(&info).Name();
    }
    title->SetCString(kTitle, name ? name : "");
}

// ---- window information and title

void gxmWindowGlass::GetWindowInformation(zRecord& info) {
    info.SetCString(zRecord::kXMLTagID, kInfoTag);
    LockWrite();
    if (eView* splitter = ViewFindByName(kSplitterName))
        info.SetFloat(kSplitterName, splitter->AsFloat(kValue, kDefaultSplitter));
    UnlockWrite();
}

void gxmWindowGlass::SetWindowInformation(const zRecord& info) {
    const float value = info.AsFloat(kSplitterName, kDefaultSplitter);
    LockWrite();
    if (eView* splitter = ViewFindByName(kSplitterName)) {
        splitter->SetFloat(kValue, value);
    } else {
        // In single precision, as stored: 0.65 is 65 per cent.
        const float scaled = value * 100.0f;
        const long long percent = std::clamp<long long>(eView::TruncDouble(scaled), 0, 100);
        if (eView* top = ViewFindByName("gxm_k_top"))
            top->SetInt32(eView::kWeight, static_cast<int>(percent));
        if (eView* bottom = ViewFindByName("gxm_k_bot"))
            bottom->SetInt32(eView::kWeight, static_cast<int>(100 - percent));
    }
    UnlockWrite();
}

void gxmWindowGlass::MakeWindowTitle(zString& title, const char* prettyName) {
    if (prettyName && *prettyName) title += prettyName;
}

void gxmWindowGlass::set_window_title() {
    gxDocument* d = doc();
    if (!d) return;
    zString name, title;
    d->GetPrettyName(name);
    MakeWindowTitle(title, name.Str());
    SetTitle(title);
}

void gxmWindowGlass::WindowShown(bool shown) {
    gxDocument* d = doc();
    if (!shown || !d) return;
    bool unlinked = false;
    if (bAssetManager* assets = d->AssetManager()) {
        const int count = assets->CountAssets(0);
        for (int i = 0; i < count && !unlinked; ++i) {
            zRecord info;
            if (assets->GetAssetInformation(assets->AssetAt(i, 0), info) != 0) continue;
            bAssetAccessorRO asset(&info);
            unlinked = asset.IsUnLinked() || (asset.DataFlowState() & 0xA) != 0;
        }
    }
    if (unlinked)
        fAssetCheckCountdown = kUnlinkedCheckTicks;
    else
        promptForApplicationUpdate();
    gxAppFunctions* app = Basket().AppFunctions();
    if (d->HasVersion3Scenes() && !(app && app->GetDialogCheckbox("dont_warn_v3_scenes"))) {
        eDialogOptions options(kAlertV3Scenes, "p_shots_not_editable", "p_shots_not_editable2", true);
        options.box = "dialog_do_not_tell_again";
        show_alert(options);
    }
    if (d->IsDirty())
        if (auto* shell = dynamic_cast<eApp*>(app); shell && shell->WindowManager())
            shell->WindowManager()->SetWindowAsDirty(Basket().WindowID(), true);
    aspectRatioChanged();
    fShown = true;
}

void gxmWindowGlass::promptForApplicationUpdate() {
    bBeamFunctions* beam = Basket().BeamFunctions();
    if (!beam || !beam->Version_ShouldOfferUpgrade()) return;
    beam->Version_SetUpgradeOffered(true);
    eDialogOptions options(kAlertUpgrade, "version_newer_on_server1", "version_newer_on_server2", true);
    options.box = "version_dont_check_again";
    options.button1 = "dialog_download";
    options.button2 = "dialog_cancel";
    show_alert(options);
}

void gxmWindowGlass::Activate(bool active) {
    gxGlass::Activate(active);
    if (active)
        if (gxAppFunctions* app = Basket().AppFunctions()) app->SetFrontmostBasket(&Basket());
}

void gxmWindowGlass::Prefs_Changed(zRecord& prefs) {
    if (gxSplashBuilder::UpdateSplashScreenInLive(Basket(), eResources::Default()))
        shot_glass_prepare_splash_replacement();
    configureFeedbackDetection(Basket().AudioOutputDevice(), false);
    configureFeedbackDetection(Basket().PreviewAudioOutputDevice(), false);
    (void)prefs;
    DataToScreen();
    promptForApplicationUpdate();
}

void gxmWindowGlass::configureFeedbackDetection(roOutputDevice* device, bool registerObserver) {
    if (!device) return;
    roXIFeedbackDetection* detection = nullptr;
    if (device->QueryInterface("roXIFeedbackDetection", reinterpret_cast<void**>(&detection)) != 0 ||
        !detection)
        return;
    bool on = true;
    if (bBeamFunctions* beam = Basket().BeamFunctions()) {
        bPrefs::General general;
        on = beam->Prefs_GetGeneral(general).Group() ? general.FeedbackDetection() : true;
    }
    detection->SetFeedbackDetection(on);
    if (registerObserver) detection->AddFeedbackDetectionObserver(SashObserverID());
    detection->Release();
}

void gxmWindowGlass::DataToScreen() {
    LockWrite();
    for (int i = 0; i < 3; ++i)
        transition_button_to_screen(i);
    transition_select_button();
    UnlockWrite();
    shot_glass_update_auto_live();
}

void gxmWindowGlass::RemoveHandlers() {
    Ticker_Stop();
    LogoutRiverlet();
    if (fExternalDisplay != 0) change_external_display(0);
    fLiveView = nullptr;
    fPreviewView = nullptr;
    fShotGlass = nullptr;
    fExportGlass = nullptr;
    fPreviewControls = nullptr;
    if (fCountdownPopup) RemoveViewHandlerByID(fCountdownPopup);
    if (gxAppFunctions* app = Basket().AppFunctions())
        if (fInstalled && Basket().MediaIcons()) app->RemoveObserverFromMainThread(Basket().MediaIcons());
    observe_document(false);
}

// ---- ways out

int gxmWindowGlass::show_alert(eDialogOptions& options) {
    return WindowModalAlert(options);
}

int gxmWindowGlass::system_performance() {
    return bSystemInfo::GetPerformance();
}

long long gxmWindowGlass::now_ms() {
    return zTime::MicroNow() / 1000;
}

// The application opens the layer windows, the camera preview window, the
// transition parameters and the document dialogs.
int gxmWindowGlass::open_layer_window(gx_master_layer layer) {
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->OpenLayerWindow(&Basket(), layer, nullptr) : -1;
}

int gxmWindowGlass::open_camera_preview_window() {
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->OpenCameraPreviewWindow(&Basket(), nullptr) : -1;
}

int gxmWindowGlass::open_transition_params_window(int asset) {
    gxAppFunctions* app = Basket().AppFunctions();
    if (!app) return -1;
    return app->OpenTransitionParamsWindow(doc(), fLiveView ? fLiveView->MediaDisplay() : nullptr, WindowID(),
                                           asset);
}

int gxmWindowGlass::open_custom_dialog(unsigned what, const char*, const char*) {
    if (what == kCanvasSizeDialog) return gxApp::OpenCanvasSizeDialog(*this, Basket());
    if (what == kAssetManagerDialog) return gxApp::OpenAssetManagerDialog(*this, Basket(), fAssetManagerMode);
    return -1;
}

void gxmWindowGlass::open_web_page(const char* path, const char* eventID) {
    gxAppFunctions* app = Basket().AppFunctions();
    zRecord* info = app ? app->ApplicationInfo() : nullptr;
    const std::string address =
        VideoServicePage(info ? info->AsCString("videoServiceWebURL", "") : "", path, eventID);
    if (!address.empty()) eCocoa::OpenURL(address.c_str());
}

std::string gxmWindowGlass::VideoServicePage(const char* base, const char* path, const char* eventID) {
    if (!base || !*base || !eventID || !*eventID) return std::string();
    // The event id comes from the service: it is escaped so that it stays one query value.
    static const char kHex[] = "0123456789ABCDEF";
    std::string value;
    for (const unsigned char c : std::string(eventID)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            value += static_cast<char>(c);
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 15];
        }
    }
    return std::string(base) + (path ? path : "") + "?v=" + value;
}
