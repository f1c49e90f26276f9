#include "gxAudioGlass.h"

#include "bAssetManager.h"
#include "bAudioMeterUpdater.h"
#include "bBeamFunctions.h"
#include "bDecibelConverter.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bSystemInfo.h"
#include "bTheaterShow.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eView.h"
#include "ewAudioMeter_XI.h"
#include "ewTransport_XI.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxSourcesManager.h"
#include "roAudioMixer.h"
#include "roAudioSettings.h"
#include "roOutputDevice.h"
#include "audio/roAudioOutputDevice.h"
#include "roXIAudioLiveDelay.h"
#include "zObserverRouterBase.h"
#include "zTable.h"
#include "zTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kDecibels = z4CC("dBvl");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackEnd = z4CC("trkE");
constexpr unsigned kEditDone = z4CC("fiEd");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr unsigned kRuni = z4CC("runi");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kDtSt = z4CC("DtSt");
constexpr char kQuiet = 2;
constexpr const char* kToggleSourcePrefix = "cmd_toggle_source_";
// The master layers with sources, in the order the panel shows them.
constexpr int kLayers[] = {7, 1, 2, 3, 4, 5};

// Holds a lock for one scope.
using Hold = std::lock_guard<std::recursive_mutex>;

class ViewWrite {
public:
    explicit ViewWrite(eGlass& glass) : fGlass(glass) { fGlass.LockWrite(); }
    ~ViewWrite() { fGlass.UnlockWrite(); }
    ViewWrite(const ViewWrite&) = delete;
    ViewWrite& operator=(const ViewWrite&) = delete;

private:
    eGlass& fGlass;
};

template <class XI> XI* interface_of(eView* view, const char* name) {
    void* out = nullptr;
    if (!view || view->QueryInterface(name, &out) != 0) return nullptr;
    return static_cast<XI*>(out);
}

eView* child_named(eView* root, const char* name) {
    if (!root) return nullptr;
    if (std::strcmp(root->AsCString(kName, ""), name) == 0) return root;
    for (zRecord* child : root->ChildList())
        if (eView* hit = child_named(static_cast<eView*>(child), name)) return hit;
    return nullptr;
}

bool is_ascii_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// One view's notification, handed to the panel with the view's id.
class gxAudioGlassHandler : public zObserverRouterBase {
public:
    using Call = void (gxAudioGlass::*)(eView*);
    gxAudioGlassHandler(gxAudioGlass* glass, int viewID, void (*call)(gxAudioGlass&, int, zRecord*))
        : fGlass(glass), fView(viewID), fCall(call) {}
    bool Execute(unsigned, zRecord* message, zRecord*, zRecord*) override {
        fCall(*fGlass, fView, message);
        return true;
    }

private:
    gxAudioGlass* fGlass;
    int fView;
    void (*fCall)(gxAudioGlass&, int, zRecord*);
};

gxAudioGlass::gxAudioGlass(ePurse& purse, gxAppFunctions& app, bBeamFunctions& beam)
    : eDynamicGlass(purse), fApp(app), fBeam(beam), fMeters(new bAudioMeterUpdater),
      fConverter(new bDecibelConverter) {}

gxAudioGlass::~gxAudioGlass() {
    delete fMeters;
    fConverter->Release();
    if (fBasket) fBasket->Release();
}

long long gxAudioGlass::now_milliseconds() {
    return zTime::MicroNow() / 1000;
}

gxBasket* gxAudioGlass::frontmost() const {
    return fApp.FrontmostBasket();
}

void gxAudioGlass::GetWindowInformation(zRecord& info) {
    info.SetInt32(kWindowClassKey, static_cast<int>(kWindowClass));
}

// ---- Short names -----------------------------------------------------------

void gxAudioGlass::GenerateShortName(const char* source, zString& out) {
    std::string name = source ? source : "";
    if (name.compare(0, 9, "Built-in ") == 0) name.erase(0, 9);
    if (name.compare(0, 13, "Blue Snowball") == 0) {
        out = "Snowball";
        return;
    }
    size_t boundary = 0; // byte position of the last boundary; 0 = none
    int characters = 0;
    bool lowerBefore = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte is no character of its own
        if (characters == 8) {
            out = name.substr(0, boundary ? boundary : i).c_str();
            return;
        }
        const bool upper = c >= 'A' && c <= 'Z';
        if ((!is_ascii_letter(c) || (upper && lowerBefore)) && i > 0) boundary = i;
        lowerBefore = c >= 'a' && c <= 'z';
        ++characters;
    }
    out = (boundary ? name.substr(0, boundary) : name).c_str();
}

// ---- Installing and following the document ---------------------------------

void gxAudioGlass::load_descriptions() {
    ePhoenix* store = fBeam.GetPhoenix();
    if (!store) return;
    const struct {
        zRecord* copy;
        const char* path;
    } descriptions[] = {
        {&fStereo, "/app/meters/*[@name='stereo']"},
        {&fLiveShotContainer, "/app/meters/*[@name='live_shot_container']"},
        {&fShotContainer, "/app/meters/*[@name='shot_container']"},
        {&fEmptySpace, "/app/meters/*[@name='empty_space']"},
        {&fNoLiveInput, "/app/meters/*[@name='no_live_input']"},
    };
    for (const auto& d : descriptions) {
        if (d.copy->HasChildren() || d.copy->VariableCount() > 0) continue;
        zRecord found;
        // The store answers the matching element itself.
        if (store->GetDNA(d.path, found) == 0) d.copy->Copy(found, true, false);
    }
}

void gxAudioGlass::InstallHandlers() {
    load_descriptions();
    switchToBasket(frontmost());
    AddViewHandler(new gxAudioGlassHandler(this, 0,
                                           [](gxAudioGlass& g, int, zRecord*) {
                                               g.master_volume(g.ViewFindByName("gxm_master_audio_slider"));
                                           }),
                   "gxm_master_audio_slider", kDecibels);
    DataToScreen();
    Ticker_Start(bSystemInfo::GetPerformance() == 4 ? 1000 / 30 : 1000 / 15);
}

void gxAudioGlass::RemoveHandlers() {
    Ticker_Stop();
}

void gxAudioGlass::remove_strip_handlers() {
    for (int id : fHandledViews)
        RemoveViewHandlerByID(id);
    fHandledViews.clear();
    for (const AudioSource& s : fSources)
        fMeters->RemoveMeter(s.sourceID);
}

void gxAudioGlass::switchToBasket(gxBasket* basket) {
    Hold hold(fLock);
    if (basket == fBasket) return;
    fMeters->RemoveMeter(0);
    if (fBasket) {
        if (gxDocument* doc = fBasket->document) {
            doc->StopObserving(SashObserverID(), doc->GoActionID());
            doc->StopObserving(SashObserverID(), doc->VolumeID());
            if (bAssetManager* assets = doc->AssetManager()) {
                assets->LockWrite();
                assets->StopObserving(SashObserverID(), -1, static_cast<unsigned>(-1));
                assets->UnlockWrite();
            }
        }
        fBasket->Release();
        fBasket = nullptr;
    }
    {
        ViewWrite view(*this);
        remove_strip_handlers();
        if (eView* container = ViewFindByName("meter_container")) DynGUI_clear_all(*container);
        fSources.clear();
        std::fill(std::begin(fLastLiveShot), std::end(fLastLiveShot), 0);
        fPendingDelay = 0;
        fDelayDue = 0;
    }
    if (!basket) return;
    basket->AddRef();
    fBasket = basket;
    {
        ViewWrite view(*this);
        install_master();
    }
    if (gxDocument* doc = fBasket->document) {
        doc->StartObserving(SashObserverID(), doc->GoActionID());
        doc->StartObserving(SashObserverID(), doc->VolumeID());
        if (bAssetManager* assets = doc->AssetManager())
            assets->Observe(SashObserverID(), -1, static_cast<unsigned>(-1));
    }
    liveShotChanged();
}

void gxAudioGlass::install_master() {
    if (!fBasket) return;
    eView* left = ViewFindByName("gxm_master_audio_left");
    eView* right = ViewFindByName("gxm_master_audio_right");
    auto* leftMeter = interface_of<ewAudioMeter_XI>(left, "ewAudioMeter_XI");
    auto* rightMeter = interface_of<ewAudioMeter_XI>(right, "ewAudioMeter_XI");
    if (leftMeter && rightMeter) {
        leftMeter->Reset();
        rightMeter->Reset();
        roOutputDevice* device = fBasket->AudioOutputDevice();
        void* levels = nullptr;
        if (device && device->QueryInterface("roXIAudioLevels", &levels) == 0 && levels) {
            fMeters->AddMeter(static_cast<roXIAudioLevels*>(levels), leftMeter, rightMeter);
            static_cast<roXIAudioLevels*>(levels)->Release();
        }
    }
    if (leftMeter) leftMeter->Release();
    if (rightMeter) rightMeter->Release();
    if (fBasket->document)
        set_slider(ViewFindByName("gxm_master_audio_slider"), fBasket->document->GetVolume());
}

void gxAudioGlass::set_slider(eView* slider, float linear) {
    if (!slider) return;
    if (auto* transport = interface_of<ewTransport_XI>(slider, "ewTransport_XI")) {
        transport->SetDecibelConverter(fConverter);
        transport->Release();
    }
    slider->SetFloat(kDecibels, fConverter->LinearToDecibel(linear), kQuiet);
}

// ---- Strips ----------------------------------------------------------------

eView* gxAudioGlass::add_widget(eView& container, zRecord& description) {
    ePhoenix* store = fBeam.GetPhoenix();
    if (!store || (!description.HasChildren() && description.VariableCount() == 0)) return nullptr;
    return DynGUI_add_widget(*store, container, description, -1);
}

void gxAudioGlass::updateSourcesForLayer(int layer) {
    gxDocument* doc = fBasket ? fBasket->document : nullptr;
    bTheaterShow* show = doc ? doc->LiveShow() : nullptr;
    bAssetManager* assets = doc ? doc->AssetManager() : nullptr;
    if (!show || !assets) return;
    bShot live;
    show->GetLiveShot(live, layer);
    const int liveID = live.EventID();
    if (liveID != fLastLiveShot[layer]) {
        fSources.erase(std::remove_if(fSources.begin(), fSources.end(),
                                      [layer](const AudioSource& s) { return s.masterLayer == layer; }),
                       fSources.end());
        fLastLiveShot[layer] = liveID;
    }
    if (liveID == 0) return;
    zString title;
    if (layer == kLiveInputLayer) {
        title = ePatois::Lookup("audio_panel_live_input");
    } else {
        zRecord info;
        if (assets->GetAssetInformation(live.AssetID(), info) == 0) title = info.AsCString(kName, "");
    }
    bShot stored;
    const int storedID = show->OriginalShotIDForLiveShot(live);
    const bool haveStored =
        storedID != 0 && show->GetShotForID(storedID, stored) == 0 && stored.EventID() != 0;
    for (int l = 0; l < live.LayerCount(); ++l) {
        bShot::Layer shotLayer;
        if (live.LayerByIndex(shotLayer, l) != 0) continue;
        for (int c = 0; c < shotLayer.ChannelCount(); ++c) {
            bShot::Channel channel;
            if (shotLayer.IterateChannel(channel, c) != 0) continue;
            bShot::RenderInfo audio;
            if (channel.AudioInfo(audio, 0) != 0 || audio.SourceID() == 0) continue;
            zRecord info;
            const int assetID = channel.AssetID();
            if (assets->GetAssetInformation(assetID, info) != 0) continue;
            int storedChannel = 0;
            if (haveStored) {
                bShot::Channel match;
                if (bShotUtils::FindMatchingChannel(live, channel, stored, match))
                    storedChannel = match.EventID();
            }
            zRecord* record = channel.LockRead();
            auto it = std::find_if(fSources.begin(), fSources.end(), [storedChannel](const AudioSource& s) {
                return s.storedChannelEventID == storedChannel;
            });
            if (it == fSources.end()) {
                AudioSource made;
                made.storedChannelEventID = storedChannel;
                made.masterLayer = layer;
                made.title = title;
                made.sourceID = audio.SourceID();
                fSources.push_back(made);
                it = fSources.end() - 1;
            }
            const char* shortName = info.AsCString("short_name", "");
            if (shortName && *shortName) {
                it->shortName = shortName;
            } else {
                GenerateShortName(info.AsCString(kName, ""), it->shortName);
                zRecord change;
                change.SetCString("short_name", it->shortName.Str());
                assets->UpdateAssetInformation(assetID, change);
            }
            roAudioSettings settings(record, nullptr);
            it->liveChannelEventID = channel.EventID();
            it->volume = settings.Volume();
            it->mute = settings.MuteOn();
            it->name = info.AsCString(kName, "");
            it->assetID = assetID;
            it->sliderViewID = it->delayViewID = it->shortNameViewID = it->muteViewID = 0;
            channel.UnlockRead();
        }
    }
}

void gxAudioGlass::liveShotChanged() {
    if (!fBasket) return;
    Hold hold(fLock);
    ViewWrite view(*this);
    remove_strip_handlers();
    eView* container = ViewFindByName("meter_container");
    roOutputDevice* device = fBasket->AudioOutputDevice();
    if (!container || !device) return;
    DynGUI_clear_all(*container);
    for (int layer : kLayers)
        updateSourcesForLayer(layer);
    if (fSources.empty() || fSources.front().masterLayer != kLiveInputLayer) {
        eView* group = add_widget(*container, fLiveShotContainer);
        eView* parent = child_named(group, "shot_parent");
        add_widget(parent ? *parent : *container, fNoLiveInput);
    }
    void* volumeOut = nullptr;
    roXIVolume* volume =
        device->QueryInterface("roXIVolume", &volumeOut) == 0 ? static_cast<roXIVolume*>(volumeOut) : nullptr;
    int previousLayer = -1;
    eView* parent = container;
    for (AudioSource& s : fSources) {
        if (s.masterLayer != previousLayer) {
            eView* group = add_widget(*container,
                                      s.masterLayer == kLiveInputLayer ? fLiveShotContainer : fShotContainer);
            if (eView* heading = child_named(group, "shot_title"))
                heading->SetCString(kTitle, s.title.Str(), kQuiet);
            eView* inner = child_named(group, "shot_parent");
            parent = inner ? inner : container;
            previousLayer = s.masterLayer;
        }
        eView* strip = add_widget(*parent, fStereo);
        if (!strip) continue;
        if (eView* delay = child_named(strip, "delay_container"))
            delay->SetVisibility(s.masterLayer == kLiveInputLayer);
        eView* name = child_named(strip, "meter_name");
        eView* left = child_named(strip, "meter_audio_left");
        eView* right = child_named(strip, "meter_audio_right");
        eView* slider = child_named(strip, "meter_slider");
        eView* shortName = child_named(strip, "meter_short_name");
        eView* mute = child_named(strip, "meter_mute");
        eView* delay = child_named(strip, "meter_delay");
        auto* leftMeter = interface_of<ewAudioMeter_XI>(left, "ewAudioMeter_XI");
        auto* rightMeter = interface_of<ewAudioMeter_XI>(right, "ewAudioMeter_XI");
        const bool complete =
            name && left && right && slider && shortName && mute && delay && leftMeter && rightMeter;
        if (complete) {
            name->SetCString(kTitle, s.name.Str(), kQuiet);
            leftMeter->Reset();
            rightMeter->Reset();
            if (volume) fMeters->AddMeter(volume, s.sourceID, leftMeter, rightMeter);
            set_slider(slider, s.volume);
            for (eView* v : {slider, mute, delay}) {
                v->SetInt32("liveChannelEventID", s.liveChannelEventID, kQuiet);
                v->SetInt32("origChannelEventID", s.storedChannelEventID, kQuiet);
            }
            s.sliderViewID = slider->RecordID();
            shortName->SetCString(kText, s.shortName.Str(), kQuiet);
            shortName->SetInt32("sourceAssetID", s.assetID, kQuiet);
            s.shortNameViewID = shortName->RecordID();
            mute->SetBool(kValue, s.mute, kQuiet);
            s.muteViewID = mute->RecordID();
            if (s.masterLayer == kLiveInputLayer) {
                s.delayViewID = delay->RecordID();
                AddViewHandlerByID(new gxAudioGlassHandler(this, s.delayViewID,
                                                           [](gxAudioGlass& g, int id, zRecord*) {
                                                               g.fPendingDelay = id;
                                                               g.fDelayDue =
                                                                   g.now_milliseconds() + kDelayCommitMs;
                                                           }),
                                   s.delayViewID, kText);
                AddViewHandlerByID(new gxAudioGlassHandler(this, s.delayViewID,
                                                           [](gxAudioGlass& g, int id, zRecord*) {
                                                               eView* v = g.ViewByID(id);
                                                               if (v && v->AsBool(kEditDone, false))
                                                                   g.DelayTextChanged(id, true);
                                                           }),
                                   s.delayViewID, kEditDone);
                fHandledViews.push_back(s.delayViewID);
                // The saved delay is shown and applied, not saved again.
                double seconds = 0;
                zRecord asset;
                gxSourcesManager* sources = fApp.SourceManager();
                bAssetManager* assets = fBasket->document ? fBasket->document->AssetManager() : nullptr;
                if (sources && assets && assets->GetAssetInformation(s.assetID, asset) == 0) {
                    const char* unique = asset.AsCString(kRuni, "");
                    zRecord configuration;
                    if (unique && *unique &&
                        sources->GetPersistentConfiguration(unique, configuration, false) == 0)
                        seconds = configuration.AsDouble("delay", 0.0);
                }
                char text[32];
                std::snprintf(text, sizeof text, "%0.3f", seconds);
                delay->SetCString(kText, text, kQuiet);
                DelayTextChanged(s.delayViewID, false);
            }
            AddViewHandlerByID(new gxAudioGlassHandler(
                                   this, s.sliderViewID,
                                   [](gxAudioGlass& g, int id, zRecord*) { g.strip_volume(g.ViewByID(id)); }),
                               s.sliderViewID, kDecibels);
            AddViewHandlerByID(new gxAudioGlassHandler(this, s.sliderViewID,
                                                       [](gxAudioGlass& g, int id, zRecord*) {
                                                           eView* v = g.ViewByID(id);
                                                           if (v)
                                                               g.strip_changed(
                                                                   v->AsInt32("origChannelEventID", 0));
                                                       }),
                               s.sliderViewID, kTrackEnd);
            AddViewHandlerByID(new gxAudioGlassHandler(this, s.shortNameViewID,
                                                       [](gxAudioGlass& g, int id, zRecord*) {
                                                           g.strip_short_name(g.ViewByID(id));
                                                       }),
                               s.shortNameViewID, kText);
            AddViewHandlerByID(new gxAudioGlassHandler(
                                   this, s.muteViewID,
                                   [](gxAudioGlass& g, int id, zRecord*) { g.strip_mute(g.ViewByID(id)); }),
                               s.muteViewID, kValue);
            AddViewHandlerByID(
                new gxAudioGlassHandler(this, s.sliderViewID,
                                        [](gxAudioGlass& g, int, zRecord*) { g.fDragging = true; }),
                s.sliderViewID, kTrackBegin);
            AddViewHandlerByID(new gxAudioGlassHandler(this, s.sliderViewID,
                                                       [](gxAudioGlass& g, int, zRecord*) {
                                                           g.fDragging = false;
                                                           if (g.fReloadPending) {
                                                               g.fReloadPending = false;
                                                               g.TriggerCommand("cmd_reload_panel");
                                                           }
                                                       }),
                               s.sliderViewID, kTrackEnd);
            fHandledViews.push_back(s.sliderViewID);
            fHandledViews.push_back(s.shortNameViewID);
            fHandledViews.push_back(s.muteViewID);
        }
        if (leftMeter) leftMeter->Release();
        if (rightMeter) rightMeter->Release();
    }
    if (volume) volume->Release();
    add_widget(*container, fEmptySpace);
    if (container->HasChildren()) static_cast<eView*>(container->Child(0))->ForceReLayout(0, 0);
}

void gxAudioGlass::strip_volume(eView* slider) {
    if (!slider || !fBasket || !fBasket->document) return;
    Hold hold(fLock);
    ViewWrite view(*this);
    const float linear = fConverter->DecibelToLinear(slider->AsFloat(kDecibels, 0.0f));
    roTheater* theater = fBasket->document->Theater();
    for (const char* key : {"liveChannelEventID", "origChannelEventID"}) {
        const int id = slider->AsInt32(key, 0);
        if (id == 0) continue;
        bShot::Channel channel(id, theater, roEventAccessor::kLockNone, nullptr);
        if (zRecord* record = channel.LockWrite()) {
            roAudioSettings(record, nullptr).SetVolume(linear);
            channel.UnlockWrite();
        }
    }
}

void gxAudioGlass::strip_changed(int storedChannel) {
    if (!fBasket || !fBasket->document || storedChannel == 0) return;
    gxDocument* doc = fBasket->document;
    bTheaterShow* show = doc->LiveShow();
    roTheater* theater = doc->Theater();
    if (!show || !theater) return;
    // The stored channel's shot is its grandparent.
    bShot::Channel channel(storedChannel, theater, roEventAccessor::kLockNone, nullptr);
    zRecord* record = channel.LockRead();
    zRecord* layer = record ? record->Parent() : nullptr;
    zRecord* shot = layer ? layer->Parent() : nullptr;
    const int shotID = shot ? shot->RecordID() : 0;
    channel.UnlockRead();
    if (shotID == 0) return;
    int changed = 0;
    show->Shot_SignalChange(shotID, &changed);
    doc->SetDirty(true);
}

void gxAudioGlass::strip_mute(eView* button) {
    if (!button || !fBasket || !fBasket->document) return;
    Hold hold(fLock);
    ViewWrite view(*this);
    const bool on = button->AsBool(kValue, false);
    roTheater* theater = fBasket->document->Theater();
    for (const char* key : {"liveChannelEventID", "origChannelEventID"}) {
        const int id = button->AsInt32(key, 0);
        if (id == 0) continue;
        bShot::Channel channel(id, theater, roEventAccessor::kLockNone, nullptr);
        if (zRecord* record = channel.LockWrite()) {
            roAudioSettings(record, nullptr).SetMute(on);
            channel.UnlockWrite();
        }
    }
    strip_changed(button->AsInt32("origChannelEventID", 0));
    fMeters->ResetMeters();
}

void gxAudioGlass::strip_short_name(eView* field) {
    if (!field || !fBasket || !fBasket->document) return;
    Hold hold(fLock);
    const char* text = field->AsCString(kText, "");
    for (const AudioSource& s : fSources) {
        if (s.shortNameViewID != field->RecordID()) continue;
        if (s.storedChannelEventID) {
            bShot::Channel channel(s.storedChannelEventID, fBasket->document->Theater(),
                                   roEventAccessor::kLockNone, nullptr);
            if (zRecord* record = channel.LockWrite()) {
                record->SetCString("short_name", text);
                channel.UnlockWrite();
            }
        }
    }
    if (bAssetManager* assets = fBasket->document->AssetManager()) {
        zRecord change;
        change.SetCString("short_name", text);
        assets->UpdateAssetInformation(field->AsInt32("sourceAssetID", 0), change);
    }
}

// ---- Delay -----------------------------------------------------------------

void gxAudioGlass::DelayTextChanged(int fieldID, bool save) {
    if (!fBasket || !fBasket->document) return;
    Hold hold(fLock);
    ViewWrite view(*this);
    eView* field = ViewByID(fieldID);
    if (fPendingDelay == fieldID) {
        fPendingDelay = 0;
        fDelayDue = 0;
    }
    if (!field) return;
    double seconds = std::atof(field->AsCString(kText, "0"));
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (seconds > 10.0) seconds = 10.0;
    int assetID = 0;
    for (const AudioSource& s : fSources)
        if (s.delayViewID == fieldID) assetID = s.assetID;
    bAssetManager* assets = fBasket->document->AssetManager();
    if (assets && assetID) {
        void* out = nullptr;
        if (assets->RendererQueryInterface(assetID, 0, "roXIAudioLiveDelay", &out) == 0 && out) {
            static_cast<roXIAudioLiveDelay*>(out)->SetAudioDelay(seconds);
            static_cast<roXIAudioLiveDelay*>(out)->Release();
        }
        zRecord asset;
        gxSourcesManager* sources = fApp.SourceManager();
        if (save && sources && assets->GetAssetInformation(assetID, asset) == 0) {
            const char* unique = asset.AsCString(kRuni, "");
            zRecord configuration;
            if (unique && *unique) {
                sources->GetPersistentConfiguration(unique, configuration, true);
                configuration.SetDouble("delay", seconds);
                sources->SetPersistentConfiguration(unique, configuration, false);
            }
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%0.3f", seconds);
    field->SetCString(kText, text, kQuiet);
    field->ForceReLayout(0, 0);
}

// ---- Live inputs -----------------------------------------------------------

void gxAudioGlass::go_live_input_shot(int shotID) {
    const int shots[6] = {0, 0, 0, 0, 0, shotID};
    if (fBasket && fBasket->Actions()) fBasket->Actions()->GoLiveShot(shots, 0, -1);
}

void gxAudioGlass::BuildLiveInputMenu(zRecord& menu) {
    if (!fBasket || !fBasket->document) return;
    Hold hold(fLock);
    gxGUIUtils::BuildSourcePopup(menu, fSourceList, fApp.SourceManager(), 0x13u,
                                 fBasket->document->AssetManager(), "p_gxm_add_live", "cmd_toggle_source_%ld",
                                 nullptr, nullptr, nullptr, true, 0, false);
    // The sources the live-input shot already plays.
    std::vector<std::string> live;
    bTheaterShow* show = fBasket->document->LiveShow();
    bShot shot;
    if (show && bShotUtils::GetOrCreateLiveAudioSourcesShot(*show, shot)) {
        for (int l = 0; l < shot.LayerCount(); ++l) {
            bShot::Layer layer;
            if (shot.LayerByIndex(layer, l) != 0) continue;
            for (int c = 0; c < layer.ChannelCount(); ++c) {
                bShot::Channel channel;
                if (layer.IterateChannel(channel, c) != 0) continue;
                if (zRecord* record = channel.LockRead()) {
                    const char* unique = record->AsCString(kRuni, "");
                    if (unique && *unique) live.emplace_back(unique);
                    channel.UnlockRead();
                }
            }
        }
    }
    for (zRecord* item : menu.ChildList()) {
        const char* unique = item->AsCString(kRuni, "");
        if (unique && *unique && std::find(live.begin(), live.end(), unique) != live.end())
            eMenuRecord(*item).SetChecked(true);
    }
}

void gxAudioGlass::ToggleLiveInput(int index) {
    if (!fBasket || !fBasket->document || index < 0 || index >= fSourceList.ChildCount()) return;
    const char* unique = fSourceList.Child(static_cast<unsigned>(index))->AsCString("unique_id", "");
    if (!unique || !*unique) return;
    bTheaterShow* show = fBasket->document->LiveShow();
    bAssetManager* assets = fBasket->document->AssetManager();
    if (!show || !assets) return;
    bShot shot;
    if (!bShotUtils::GetOrCreateLiveAudioSourcesShot(*show, shot)) return;
    const int assetID = assets->FindAssetForUniqueID(unique);
    bool present = false;
    for (int l = 0; l < shot.LayerCount() && !present; ++l) {
        bShot::Layer layer;
        if (shot.LayerByIndex(layer, l) != 0) continue;
        for (int c = 0; c < layer.ChannelCount(); ++c) {
            bShot::Channel channel;
            if (layer.IterateChannel(channel, c) == 0 && assetID != 0 && channel.AssetID() == assetID)
                present = true;
        }
    }
    if (present)
        remove_live_input(unique);
    else
        add_live_input(unique);
}

void gxAudioGlass::add_live_input(const char* unique) {
    gxSourcesManager* sources = fApp.SourceManager();
    bTheaterShow* show = fBasket->document->LiveShow();
    bAssetManager* assets = fBasket->document->AssetManager();
    if (sources) sources->AddNewAssetToManager(unique, assets);
    const int assetID = assets->FindAssetForUniqueID(unique);
    bShot shot;
    if (assetID == 0 || !bShotUtils::GetOrCreateLiveAudioSourcesShot(*show, shot)) return;
    bShot::Layer layer;
    if (shot.GetFirstLayer(layer, false) != 0 || layer.EventID() == 0) {
        shot.CreateLayer(layer);
        layer.SetZOrder(1, false);
    }
    bool shown = false;
    for (int l = 0; l < shot.LayerCount(); ++l) {
        bShot::Layer any;
        if (shot.LayerByIndex(any, l) != 0) continue;
        for (int c = 0; c < any.ChannelCount(); ++c) {
            bShot::Channel channel;
            if (any.IterateChannel(channel, c) == 0 && channel.AssetID() == assetID) shown = true;
        }
    }
    if (!shown) {
        bShot::Channel channel;
        if (layer.AddChannel(channel)) {
            show->SetAssetToChannel(assetID, channel, 2);
            if (zRecord* record = channel.LockWrite()) {
                record->SetCString(kRuni, unique);
                roAudioSettings(record, nullptr).SetVolume(0.0f);
                channel.UnlockWrite();
            }
            go_live_input_shot(shot.AssetID());
        }
    }
    reloadPanel();
}

void gxAudioGlass::remove_live_input(const char* unique) {
    bTheaterShow* show = fBasket->document->LiveShow();
    bAssetManager* assets = fBasket->document->AssetManager();
    const int assetID = assets->FindAssetForUniqueID(unique);
    bShot shot;
    if (!bShotUtils::GetOrCreateLiveAudioSourcesShot(*show, shot)) return;
    bShot::Layer layer;
    if (shot.GetFirstLayer(layer, false) != 0) return;
    for (int c = 0; c < layer.ChannelCount(); ++c) {
        bShot::Channel channel;
        if (layer.IterateChannel(channel, c) == 0 && channel.AssetID() == assetID) {
            layer.DeleteChannelByIndex(c);
            go_live_input_shot(shot.AssetID());
            return;
        }
    }
}

// ---- Master ----------------------------------------------------------------

void gxAudioGlass::master_volume(eView* slider) {
    if (!slider || !fBasket || !fBasket->document) return;
    Hold hold(fLock);
    fBasket->document->SetVolume(fConverter->DecibelToLinear(slider->AsFloat(kDecibels, 0.0f)));
}

void gxAudioGlass::volume_changed() {
    if (!fBasket || !fBasket->document) return;
    const float volume = fBasket->document->GetVolume();
    if (IsWindowActive()) {
        roOutputDevice* device = fBasket->AudioOutputDevice();
        void* out = nullptr;
        if (device && device->QueryInterface("roXIVolume", &out) == 0 && out) {
            static_cast<roXIVolume*>(out)->SetLinearGain(volume);
            static_cast<roXIVolume*>(out)->Release();
        }
        return;
    }
    ViewWrite view(*this);
    set_slider(ViewFindByName("gxm_master_audio_slider"), volume);
}

// ---- Commands, messages, ticks ---------------------------------------------

void gxAudioGlass::reloadPanel() {
    if (fDragging) {
        fReloadPending = true;
        return;
    }
    gxBasket* basket = fBasket;
    if (!basket) return;
    basket->AddRef();
    switchToBasket(nullptr);
    switchToBasket(basket);
    basket->Release();
}

bool gxAudioGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_close") == 0) return false;
    if (!fBasket) return false;
    if (std::strcmp(command, "cmd_reload_panel") == 0) {
        reloadPanel();
    } else if (std::strcmp(command, "cmd_gxm_master_mute") == 0) {
        Hold hold(fLock);
        eView* button = ViewFindByName("gxm_master_audio_mute");
        roOutputDevice* device = fBasket->AudioOutputDevice();
        void* out = nullptr;
        if (device && device->QueryInterface("roXIVolume", &out) == 0 && out) {
            static_cast<roXIVolume*>(out)->ToggleMute(button ? button->AsBool(kValue, false) : false);
            static_cast<roXIVolume*>(out)->Release();
        }
    } else if (std::strcmp(command, "cmd_gxm_master_out_mute") == 0) {
        Hold hold(fLock);
        eView* button = ViewFindByName("gxm_master_audio_out_mute");
        const bool state = button ? button->AsBool(kValue, false) : false;
        if (fBasket->Actions()) fBasket->Actions()->SetAudioMutedToSpeaker(!state);
    } else if (std::strcmp(command, "cmd_live_input_click") == 0) {
        // Its items come back here as "cmd_toggle_source_<n>".
        zRecord menu;
        BuildLiveInputMenu(menu);
        LockWrite();
        gxGUIUtils::PopUpMenuAt(ViewFindByName("live_shot_down_button"), menu);
        UnlockWrite();
    } else if (std::strncmp(command, kToggleSourcePrefix, std::strlen(kToggleSourcePrefix)) == 0) {
        ToggleLiveInput(std::atoi(command + std::strlen(kToggleSourcePrefix)));
    } else if (std::strcmp(command, "cmd_win_dflt_button") == 0) {
        if (fPendingDelay) DelayTextChanged(fPendingDelay, true);
    } else {
        return fBeam.RedirectToWindow_HandleCommand(fBasket->WindowID(), command);
    }
    return true;
}

void gxAudioGlass::Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) {
    if (fBasket) fBeam.RedirectToWindow_Menu_RebuildItem(fBasket->WindowID(), menu, menuName, command);
}

bool gxAudioGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord*) {
    if (!message || !fBasket || !fBasket->document) return false;
    gxDocument* doc = fBasket->document;
    const int record = zTable::Msg_RecordID(message);
    const int table = message->AsInt32(zRecord::kTableIDVar, 0);
    bAssetManager* assets = doc->AssetManager();
    if (record == doc->GoActionID() && table == doc->Table().TableID()) {
        reloadPanel();
        return true;
    }
    if ((what == zTable::kModified || what == zTable::kNewRecord) && record == doc->VolumeID() &&
        table == doc->Table().TableID()) {
        volume_changed();
        return true;
    }
    if ((what == zTable::kModified || what == zTable::kNewRecord) && assets && table == assets->TableID()) {
        const zRecord* changed = child0 ? child0 : (message->HasChildren() ? message->Child(0) : nullptr);
        if (changed && (changed->ExistsID(kName) || changed->ExistsID(kDtSt))) reloadPanel();
        return true;
    }
    return false;
}

void gxAudioGlass::Ticker_Tick(long long milliseconds) {
    gxBasket* front = frontmost();
    if (front != fBasket) {
        switchToBasket(front);
        return;
    }
    fMeters->UpdateMeters();
    if (fPendingDelay && fDelayDue && milliseconds >= fDelayDue) DelayTextChanged(fPendingDelay, true);
}
