#include "bTransitionParamGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bBeamFunctions.h"
#include "bDocument.h"
#include "bFilterGlassHelper.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "bSceneList.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "eResources.h"
#include "eView.h"
#include "moClock.h"
#include "moClockFactory.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roFilterAccessor.h"
#include "roOutputDevice.h"
#include "roTheater.h"
#include "roXICoreImageAccess.h"
#include "roXIDisplay.h"
#include "zObserverRouterBase.h"
#include "zRect.h"
#include "zString.h"
#include "zTable.h"
#include "zTrace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kWindowClassVar = z4CC("winC");
constexpr unsigned kUniqueID = z4CC("runi");
constexpr unsigned kNewRecord = z4CC("Rnew");
constexpr unsigned kDeletedRecord = z4CC("Rdel");
constexpr unsigned kTrackPoint = z4CC("trkP");
constexpr unsigned kModifiers = z4CC("mods");
constexpr unsigned kClicks = z4CC("clks");
constexpr const char* kPopup = "b_transition_popup";
constexpr const char* kTickerName = "transition";
constexpr char kTickerPriority = 4;
// The sample's picture and the device made for it.
constexpr int kSampleWidth = 400;
constexpr int kSampleHeight = 300;
constexpr int kDeviceFlags = 2;
// Render and present.
constexpr unsigned kFirstTickFlags = 6;

class GlassHandler : public zObserverRouterBase {
public:
    using Method = bool (*)(bTransitionParamGlass&);
    GlassHandler(bTransitionParamGlass* glass, Method method) : fGlass(glass), fMethod(method) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override { return fMethod(*fGlass); }

private:
    bTransitionParamGlass* fGlass;
    Method fMethod;
};

} // namespace

bTransitionParamGlass::bTransitionParamGlass(bBeamFunctions& beam, ePurse& purse, ePhoenix* factory,
                                             bDocument& document, int mode, int kinds)
    : eDynamicGlass(purse), fBeam(beam), fFactory(factory), fDocument(document), fMode(mode), fKinds(kinds) {
    fDisplay = new bMediaDisplay;
    fTheater = new roTheater(1000000);
    if (bAssetManager* assets = fDocument.AssetManager()) {
        fShow = new bTheaterShow(*assets, fDocument.SceneList(), *fTheater);
        fPanel = new bFilterGlassHelper(fShow, kCommandPrefix, true);
    }
    moClock* clock = moClockFactory::RefreshRateClock();
    if (auto* ticking = dynamic_cast<moSystemClock*>(clock)) ticking->StartTicking(0, kClockName, 0);
    fClock = clock;
    fGroup = fDocument.BufferGroup();
    if (fGroup) fGroup->AddRef();
    if (fMode == kDocumentMode) fTransitionData.Copy(fDocument.TransitionDataStorage(), true, false);
}

bTransitionParamGlass::~bTransitionParamGlass() {
    stop_observing();
    delete fPanel;
    fDisplay->StopTicking();
    delete fDisplay;
    if (fGroup) fGroup->Release();
    if (auto* ticking = dynamic_cast<moSystemClock*>(fClock)) ticking->StopTicking();
    if (fClock) fClock->Release();
    delete fShow;
    delete fTheater;
}

bool bTransitionParamGlass::Offers(int mediaType) const {
    return (mediaType == kBeMediaTransition && (fKinds & kTransitionAssets)) ||
           (mediaType == kBeMediaSpecialTransition && (fKinds & kSpecialTransitions));
}

int bTransitionParamGlass::media_type(int asset) const {
    zRecord info;
    bAssetManager* assets = fDocument.AssetManager();
    if (asset == 0 || !assets || assets->GetAssetInformation(asset, info) != 0) return -1;
    return static_cast<int>(bAssetAccessorRO(&info).MediaType());
}

const char* bTransitionParamGlass::unique_id(int asset, zString& out) const {
    zRecord info;
    bAssetManager* assets = fDocument.AssetManager();
    if (asset == 0 || !assets || assets->GetAssetInformation(asset, info) != 0) return nullptr;
    const char* unique = bAssetAccessorRO(&info).UniqueID();
    if (!unique || !*unique) return nullptr;
    out = unique;
    return out.Str();
}

void bTransitionParamGlass::SetAssets(int sourceA, int sourceB, int shotID, int transition, int propertyID) {
    fSourceA = sourceA;
    fSourceB = sourceB;
    fShotID = shotID;
    fPropertyID = propertyID;
    fPreselected = transition != 0 && Offers(media_type(transition)) ? transition : 0;
}

void bTransitionParamGlass::OfferedTransitions(std::vector<int>& out) const {
    out.clear();
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets) return;
    for (int i = 0, n = assets->CountAssets(0); i < n; ++i) {
        const int id = assets->AssetAt(i, 0);
        zRecord info;
        if (id == 0 || assets->GetAssetInformation(id, info) != 0) break;
        if (Offers(static_cast<int>(bAssetAccessorRO(&info).MediaType()))) out.push_back(id);
    }
}

void bTransitionParamGlass::GetWindowInformation(zRecord& out) {
    out.Set4CCCC(kWindowClassVar, kWindowClass);
}

void bTransitionParamGlass::Activate(bool front) {
    if (fDisplayMade) fDisplay->SetDisplayToFront(front, front);
}

void bTransitionParamGlass::InstallHandlers() {
    LockWrite();
    if (bAssetManager* assets = fDocument.AssetManager(); assets && !fObserving) {
        zTableAutoLockWrite hold(assets);
        assets->Observe(SashObserverID(), -1, 0xFFFFFFFFu);
        fObserving = true;
    }
    UnlockWrite();
    for (unsigned what : {kTrackPoint, kModifiers})
        fTrackingHandler =
            AddViewHandler(new GlassHandler(this, [](bTransitionParamGlass& g) { return g.TrackInView(); }),
                           k3DViewName, what);
    AddViewHandler(new GlassHandler(this, [](bTransitionParamGlass& g) { return g.OkayClicked(); }), "okay",
                   kClicks);
    fill_popup();
    if (fShow) {
        fShow->LockWrite();
        bShot live;
        if (fShow->GetLiveShot(live, kSampleLayer) == 0) load_source(live, false);
        fShow->UnlockWrite();
    }
    create_3d_view();
}

void bTransitionParamGlass::stop_observing() {
    if (!fObserving) return;
    fObserving = false;
    if (bAssetManager* assets = fDocument.AssetManager()) {
        zTableAutoLockWrite hold(assets);
        assets->StopObserving(SashObserverID(), -1, 0xFFFFFFFFu);
    }
}

void bTransitionParamGlass::RemoveHandlers() {
    // While the window still gives the observer id.
    stop_observing();
    RemoveViewHandler("okay");
    RemoveViewHandler(k3DViewName);
    fTrackingHandler = 0;
}

void bTransitionParamGlass::fill_popup() {
    std::vector<int> offered;
    OfferedTransitions(offered);
    if (fPreselected == 0 && !offered.empty()) fPreselected = offered.front();
    zRecord items;
    eMenuRecord menu(items);
    int selected = -1;
    bAssetManager* assets = fDocument.AssetManager();
    for (size_t i = 0; i < offered.size(); ++i) {
        zRecord info;
        assets->GetAssetInformation(offered[i], info);
        char command[64];
        std::snprintf(command, sizeof command, "%s%d", kCommandPrefix, offered[i]);
        const char* name = bAssetAccessorRO(&info).Name();
        menu.Item_Add(name ? name : "", false, command, nullptr);
        if (offered[i] == fPreselected) selected = static_cast<int>(i);
    }
    LockWrite();
    ePopup_XI* popup = nullptr;
    eView* view = ViewFindByName(kPopup);
    if (view && view->QueryInterface(ePopup_XI::kName, reinterpret_cast<void**>(&popup)) == 0 && popup) {
        popup->SetItems(items);
        if (selected >= 0) popup->SelectItem(selected);
        popup->Release();
    }
    UnlockWrite();
    select_transition(fPreselected);
}

void bTransitionParamGlass::select_transition(int transition) {
    if (transition == fTransition) return;
    fTransition = transition;
    fDescription.MakeEmpty();
    fValues.MakeEmpty();
    bool stored = false;
    if (transition != 0 && fMode == kShotMode && fShotID != 0) {
        bTheaterShow* live = fDocument.LiveShow();
        bShot shot;
        zRecord kept;
        if (live && live->GetShotForID(fShotID, shot) == 0 && shot.GetTransitionRecord(kept) == 0 &&
            (kept.ChildCount() > 0 || kept.VariableCount() > 0)) {
            fValues.Copy(kept, true, false);
            stored = true;
        }
    } else if (transition != 0 && fMode == kDocumentMode) {
        // The values kept for it before, when there are any.
        zString unique;
        const char* id = unique_id(transition, unique);
        for (int i = 0; id && i < fTransitionData.ChildCount(); ++i) {
            const zRecord* kept = fTransitionData.Child(i);
            if (std::strcmp(kept->AsCString(kUniqueID, ""), id) == 0 && kept->ChildCount() > 0) {
                fValues.Copy(*kept, true, false);
                stored = true;
                break;
            }
        }
    }
    if (transition != 0 && media_type(transition) == kBeMediaTransition) {
        void* found = nullptr;
        bAssetManager* assets = fDocument.AssetManager();
        if (assets &&
            assets->RendererQueryInterface(transition, 0, roXICoreImageAccess::kName, &found) == 0 && found) {
            auto* access = static_cast<roXICoreImageAccess*>(found);
            if (access->FilterGetGUIRecordAt(0, fDescription) != 0) fDescription.MakeEmpty();
            access->Release();
            bFilterGlassHelper::FillPositionUserInfo(fDescription);
        }
    }
    if (stored && fPanel) fPanel->FillValuesFromFilter(fDescription, fValues);
    build_controls();
}

void bTransitionParamGlass::build_controls() {
    LockWrite();
    eView* container = ViewFindByName(kContainerName);
    if (container) {
        DynGUI_clear_all(*container);
        if (fFactory && fDescription.ChildCount() > 0) DynGUI_build(*fFactory, *container, fDescription);
        container->ForceReLayout(0, 0);
        if (fPanel) fPanel->FillImagePopupsWithAssets(container, fDescription);
    }
    UnlockWrite();
}

void bTransitionParamGlass::store_values() {
    if (fMode != kDocumentMode || fTransition == 0) return;
    zString unique;
    const char* id = unique_id(fTransition, unique);
    if (!id) return;
    zRecord* entry = nullptr;
    for (int i = 0; i < fTransitionData.ChildCount() && !entry; ++i)
        if (std::strcmp(fTransitionData.Child(i)->AsCString(kUniqueID, ""), id) == 0)
            entry = fTransitionData.Child(i);
    if (!entry) {
        entry = new zRecord;
        fTransitionData.AddChild(entry);
    }
    entry->Copy(fValues, true, false);
    entry->SetCString(zRecord::kXMLTagID, "transition");
    entry->SetCString(kUniqueID, id);
}

void bTransitionParamGlass::write_into_shot() {
    if (fShotID == 0 || fPropertyID == 0) return;
    bTheaterShow* live = fDocument.LiveShow();
    bShot shot;
    if (live && live->GetShotForID(fShotID, shot) == 0)
        shot.SetInt32(static_cast<unsigned>(fPropertyID), fTransition);
}

void bTransitionParamGlass::update_or_run() {
    if (fTransition == 0) return;
    if (fMode == kDocumentMode) store_values();
    if (!fShow) return;
    fShow->LockWrite();
    // A running transition of all layers takes the new values as it runs.
    const bool updated = media_type(fTransition) == kBeMediaTransition &&
                         fShow->UpdateAllLayerTransitionParameters(fTransition, fValues) == 0;
    if (updated)
        trace_sample("updated");
    else
        run_sample();
    fShow->UnlockWrite();
}

void bTransitionParamGlass::run_sample() {
    if (!fClock || !fShow || fTransition == 0) return;
    fShow->LockWrite();
    if (!fShow->IsAllLayerTransitionRunning()) {
        bShot live;
        if (fShow->GetLiveShot(live, kSampleLayer) == 0) load_source(live, false);
        bShot next;
        if (fShow->CreateNewShot(next, true) == 0) {
            load_source(next, true);
            mo_time_rec now{};
            fClock->GetTime(now);
            bTheaterShow::be_transition_layers layers;
            bTheaterShow::be_transition_layer& entry = layers.layer[0];
            entry.masterLayer = kSampleLayer;
            entry.shot = &next;
            entry.invisible = false;
            const bool special = media_type(fTransition) == kBeMediaSpecialTransition;
            entry.transitionAsset = special ? fTransition : 0;
            fShow->Transition(now.media_time, kSampleDuration, layers, special ? 0 : fTransition,
                              special ? nullptr : &fValues);
            ++fRuns;
            trace_sample("ran");
        }
    }
    fShow->UnlockWrite();
}

void bTransitionParamGlass::trace_sample(const char* how) {
    zTrace* trace = zTrace::Default();
    if (!trace) return;
    // The numbers the sample runs with, as the operator set them.
    std::string numbers;
    roFilterAccessor parameters(fValues);
    for (int i = 0, n = parameters.Param_Count(); i < n; ++i) {
        zString name;
        float value = 0;
        if (parameters.Param_GetFloat(i, name, value) != 0) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
        numbers += std::string(" ") + name.Str() + "=" + text;
    }
    zString unique;
    const char* id = unique_id(fTransition, unique);
    trace->TraceNote("transition sample %d %s %s:%s\n", ++fTraced, how, id ? id : "?", numbers.c_str());
}

void bTransitionParamGlass::load_source(bShot& shot, bool b) {
    bAssetManager* assets = fDocument.AssetManager();
    bShot::Layer layer;
    if (!assets || !fShow || shot.GetFirstLayer(layer, true) != 0) return;
    layer.ClearChannels();
    layer.SetSceneID(assets->FindAssetForUniqueID("one_quad"));
    int asset = b ? fSourceB : fSourceA;
    const char* unique = b ? "B_transition" : "A_transition";
    if (asset == 0) asset = assets->FindPrivateAssetForUniqueID(unique);
    if (asset == 0) {
        // The window's own pictures, made assets of the document on first use.
        zString path;
        eResources* resources = eResources::Default();
        if (resources && resources->GetResourcePath((std::string(unique) + ".jpg").c_str(), path) == 0)
            bAssetUtils::AddPrivateFileAsset(assets, path.Str(), unique, unique, &asset, 0);
    }
    if (asset == 0) asset = assets->AssetIDForChannelImages(b ? 1 : 0);
    bShot::Channel channel;
    if (layer.ChannelA(channel, true) != 0) return;
    fShow->SetAssetToChannel(asset, channel, 6);
    // Stills: nothing to play.
    bShot::RenderInfo info;
    for (int i = 0; channel.IterateInfo(i, info) == 0; ++i)
        info.SetPlayFlags(0);
}

void bTransitionParamGlass::create_3d_view() {
    if (fDisplayMade || !fClock || !fGroup || !fShow) return;
    roXIDisplay* surface = nullptr;
    LockRead();
    eView* view = ViewFindByName(k3DViewName);
    const bool found = view && view->QueryInterface("roXIDisplay", reinterpret_cast<void**>(&surface)) == 0;
    UnlockRead();
    if (!found || !surface) return;
    moMediaRecord format;
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, kSampleWidth);
    format.SetInt32(kMoHeight, kSampleHeight);
    roOutputDevice* device = nullptr;
    const int made = fGroup->CreateOutputDevice(surface, format, kDeviceFlags, &device);
    surface->Release();
    if (made != 0 || !device) {
        if (device) device->Release();
        return;
    }
    const int result = fDisplay->Initalize(fGroup, device, nullptr, nullptr, fShow, fClock, nullptr,
                                           fDocument.SceneList(), bMediaDisplay::kMaySyncToRefresh);
    device->Release();
    if (result != 0) return;
    fDisplayMade = true;
    if (bMediaTicker* ticker = fDisplay->VideoTicker()) {
        mo_time_rec now{};
        fClock->GetTime(now);
        now.flags = kFirstTickFlags;
        ticker->ReceiveTime(now);
    }
    fDisplay->StartTicking(kTickerPriority, kTickerName, false);
}

bool bTransitionParamGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strncmp(command, kCommandPrefix, std::strlen(kCommandPrefix)) == 0) {
        int transition = 0;
        if (std::sscanf(command, "cmd_trans_%d", &transition) != 1) transition = 0;
        if (transition != 0 && !Offers(media_type(transition))) transition = 0;
        select_transition(transition);
        write_into_shot();
        update_or_run();
        return true;
    }
    if (std::strcmp(command, "cmd_run_transition") == 0) {
        run_sample();
        return true;
    }
    // OK by its command keeps the choice as the button does.
    if (std::strcmp(command, "cmd_okay") == 0) return OkayClicked();
    if (std::strcmp(command, "cmd_cancel") == 0) {
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_page_help") == 0) {
        fBeam.ShowHelpHTML("trans_edit", "main");
        return true;
    }
    return false;
}

bool bTransitionParamGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                           zRecord* child1) {
    bAssetManager* assets = fDocument.AssetManager();
    if ((what == kNewRecord || what == kDeletedRecord) && message && assets &&
        message->AsInt32(zRecord::kTableIDVar, 0) == assets->TableID()) {
        LockWrite();
        if (eView* container = ViewFindByName(kContainerName); container && fPanel)
            fPanel->FillImagePopupsWithAssets(container, fDescription);
        UnlockWrite();
        return true;
    }
    return eDynamicGlass::handle_Default(what, message, child0, child1);
}

void bTransitionParamGlass::ScreenToData() {
    if (fPanel && fTransition != 0) {
        LockRead();
        eView* container = ViewFindByName(kContainerName);
        if (container) fPanel->ScreenToData_filter(container, fDescription, fValues);
        UnlockRead();
    }
    update_or_run();
}

bool bTransitionParamGlass::TrackInView() {
    LockRead();
    eView* view = ViewFindByName(k3DViewName);
    const zRect frame = view ? view->Frame() : zRect();
    const bool empty = !view || frame.right < frame.left || frame.bottom < frame.top;
    zRecord state;
    if (view) state.Copy(*view, false, false);
    eView* container = ViewFindByName(kContainerName);
    UnlockRead();
    if (empty) return false;
    if (!state.ExistsID(kTrackPoint)) return true;
    float vector[4] = {};
    unsigned modifiers = 0;
    if (!bFilterGlassHelper::TrackPos_GetVector(state, frame, vector, &modifiers)) return true;
    zString name;
    float current[4] = {};
    if (!bFilterGlassHelper::TrackPos_FindByMods(fDescription, modifiers, name, current)) return true;
    LockRead();
    const bool hasControl = container && container->ChildByName(name.Str(), true);
    UnlockRead();
    if (!hasControl) return true;
    roFilterAccessor(fValues).Param_AddVector4(name.Str(), vector);
    update_or_run();
    return true;
}

bool bTransitionParamGlass::OkayClicked() {
    if (fMode == kDocumentMode) {
        store_values();
        zRecord& stored = fDocument.TransitionDataStorage();
        stored.MakeEmpty();
        stored.Copy(fTransitionData, true, false);
        fDocument.SetDirty(true);
    } else if (fMode == kShotMode && fShotID != 0) {
        bTheaterShow* live = fDocument.LiveShow();
        bShot shot;
        if (live && live->GetShotForID(fShotID, shot) == 0) shot.SetTransitionRecord(fValues);
        fDocument.SetDirty(true);
    }
    TriggerCloseWindow();
    return true;
}
