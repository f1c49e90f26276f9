#include "gxmPreviewControlGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bOrimUtils.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eView.h"
#include "ewRangeSlider_XI.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxMediaSystem.h"
#include "gxmPreviewZoomGlass.h"
#include "moSystemClock.h"
#include "moUtils.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "zObserverRouterBase.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zRect.h"
#include "zTable.h"
#include "zTrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using gxShotUtils::ShotAssetStruct;

namespace {

// Shows or hides the view and, when that changed, lays its window out again.
void show_relaid(eView* view, bool visible) {
    if (!view || view->IsVisible(false) == visible) return;
    view->SetVisibility(visible);
    view->ForceReLayout(0, 0);
}

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelMin = z4CC("sMIN");
constexpr unsigned kSelMax = z4CC("sMAX");
constexpr unsigned kMin = z4CC("SMiN");
constexpr unsigned kMax = z4CC("SMaX");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kAlt = z4CC("alt.");
constexpr unsigned kTitle = z4CC("titl");
constexpr const char* kSlider = "gxm_preview_media_slider";
constexpr const char* kSelector = "gxm_preview_asset_selector";
constexpr long long kOneHour = 3600000000LL;
constexpr unsigned kAllVariables = 0xFFFFFFFFu;

// A media list the caller owns.
struct MediaList {
    zList<ShotAssetStruct*> entries;
    ~MediaList() {
        for (ShotAssetStruct* e : entries)
            delete e;
    }
    int Count() const { return static_cast<int>(entries.Count()); }
    ShotAssetStruct* First() const { return entries.IsEmpty() ? nullptr : *entries.begin(); }
};

void clear_list(zList<ShotAssetStruct*>& list) {
    while (!list.IsEmpty())
        delete list.RemoveFirst();
}

bool same_entry(const ShotAssetStruct& a, const ShotAssetStruct& b) {
    return a.shot == b.shot && a.asset == b.asset && a.channel == b.channel && a.layer == b.layer;
}

class Handler : public zObserverRouterBase {
public:
    using Call = void (gxmPreviewControlGlass::*)(zRecord* message, zRecord* changed);
    Handler(gxmPreviewControlGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord* message, zRecord* changed, zRecord*) override {
        (fGlass->*fCall)(message, changed);
        return true;
    }

private:
    gxmPreviewControlGlass* fGlass;
    Call fCall;
};

template <class Visit> void each_channel(bShot& shot, Visit&& visit) {
    for (int l = 0, layers = shot.LayerCount(); l < layers; ++l) {
        bShot::Layer layer;
        if (shot.LayerByIndex(layer, l) != 0) continue;
        for (int c = 0;; ++c) {
            bShot::Channel channel;
            if (layer.IterateChannel(channel, c) != 0) break;
            visit(channel);
        }
    }
}

} // namespace

gxmPreviewControlGlass::gxmPreviewControlGlass(gxBasket& basket)
    : gxGlass(basket), fVars(new Variables(this)) {}

gxmPreviewControlGlass::~gxmPreviewControlGlass() {
    clearAssetRenderInfoObserver();
    if (fSlider) fSlider->Release();
    delete fVars;
}

// ---- the slider

double gxmPreviewControlGlass::SliderGet(unsigned id) {
    if (fSlider) {
        switch (id) {
        case kValue:
            return fSlider->Value();
        case kSelMin:
            return fSlider->SelectedMin();
        case kSelMax:
            return fSlider->SelectedMax();
        case kMin:
            return fSlider->Min();
        case kMax:
            return fSlider->Max();
        default:
            return 0;
        }
    }
    eView* view = ViewFindByName(kSlider);
    return view ? view->AsDouble(id, 0.0) : 0.0;
}

void gxmPreviewControlGlass::SliderSet(unsigned id, double value, int quiet) {
    if (fSlider) {
        switch (id) {
        case kValue:
            fSlider->SetValue(value, quiet);
            return;
        case kSelMin:
            fSlider->SetSelectedMin(value, quiet);
            return;
        case kSelMax:
            fSlider->SetSelectedMax(value, quiet);
            return;
        case kMin:
            fSlider->SetMin(value, quiet);
            return;
        case kMax:
            fSlider->SetMax(value, quiet);
            return;
        default:
            return;
        }
    }
    if (eView* view = ViewFindByName(kSlider)) view->SetDouble(id, value, quiet ? 2 : 1);
}

// ---- set-up

void gxmPreviewControlGlass::InstallHandlers() {
    AddViewHandler(new Handler(this, &gxmPreviewControlGlass::handle_selector), kSelector, kClicks);
    fSliderID = AddViewHandler(new Handler(this, &gxmPreviewControlGlass::handle_slider), kSlider, kValue);
    AddViewHandler(new Handler(this, &gxmPreviewControlGlass::handle_slider), kSlider, kSelMin);
    AddViewHandler(new Handler(this, &gxmPreviewControlGlass::handle_slider), kSlider, kSelMax);
    for (int bin = 0; bin < 5; ++bin) {
        char name[32];
        std::snprintf(name, sizeof name, "gxm_gridflow_%d", bin);
        AddViewHandler(new Handler(this, &gxmPreviewControlGlass::handle_bin), name, kSelectionChanged);
    }
    LockRead();
    if (eView* view = ViewFindByName(kSlider)) {
        void* xi = nullptr;
        if (view->QueryInterface(ewRangeSlider_XI::kName, &xi) == 0 && xi)
            fSlider = static_cast<ewRangeSlider_XI*>(xi);
    }
    UnlockRead();
}

void gxmPreviewControlGlass::RemoveHandlers() {
    clearAssetRenderInfoObserver();
    if (fSlider) fSlider->Release();
    fSlider = nullptr;
    gxGlass::RemoveHandlers();
}

void gxmPreviewControlGlass::State_CloseRequest() {
    if (fVars->fZoom) fVars->fZoom->TriggerCloseWindow();
    State_CloseResponse(true);
}

void gxmPreviewControlGlass::PopupWindowCustom_Response(int what, const zRecord&) {
    if (static_cast<unsigned>(what) == kZoomPopup) fVars->fZoom = nullptr;
}

// ---- the preview's media

void gxmPreviewControlGlass::preview_media(zList<ShotAssetStruct*>& out) {
    if (Basket().document)
        gxShotUtils::GetFileMediaAssetsFromPreviewShot(out, *Basket().document, Basket().Actions());
}

bool gxmPreviewControlGlass::preview_shot(int layerIndex, bShot& shot) {
    gxDocument* document = Basket().document;
    if (!document || layerIndex < 0 || layerIndex >= kgxMasterLayerListCount || !document->PreviewShow())
        return false;
    bShot slot;
    if (document->PreviewShow()->PreviewShotForLayer(
            slot, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerList[layerIndex])) != 0)
        return false;
    shot = slot;
    const int linked = slot.LinkedToEventID();
    return linked == 0 || document->LiveShow()->GetShotForID(linked, shot) == 0;
}

int gxmPreviewControlGlass::isSelectedPreviewAssetInPreview() {
    const ShotAssetStruct& sel = fVars->fSelection;
    bShot shot;
    if (sel.layer < 0 || !preview_shot(sel.layer, shot) || shot.AssetID() != sel.shot) return 1;
    bool shows = false;
    each_channel(shot, [&](bShot::Channel& channel) { shows = shows || channel.AssetID() == sel.asset; });
    return shows ? 0 : 2;
}

bool gxmPreviewControlGlass::getPreviewMediaState(long long& length, long long& position, float& rate,
                                                  bool& playing, float& lengthRate) {
    rate = -1;
    gxDocument* document = Basket().document;
    if (!document || !document->PreviewShow()) return false;
    moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;
    bTheaterShow& show = *document->PreviewShow();
    const ShotAssetStruct& sel = fVars->fSelection;
    if (sel.nested) {
        bool first = true, allPlay = true;
        long long longest = -1;
        length = 0;
        position = 0;
        for (int layer = 0; layer < kgxMasterLayerListCount; ++layer) {
            bShot shot;
            if (!preview_shot(layer, shot)) continue;
            each_channel(shot, [&](bShot::Channel& channel) {
                long long pos = 0, duration = 0;
                float speed = 1.0f;
                bool plays = false;
                if (bShotUtils::GetShotFileMediaAttributesByChannel(clock, show, shot, channel, &pos, nullptr,
                                                                    nullptr, &duration, &speed, &plays) != 0)
                    return;
                allPlay = allPlay && plays;
                if (first)
                    rate = speed;
                else if (speed != rate)
                    rate = 0;
                first = false;
                const long long channelLength =
                    speed > 0 ? static_cast<long long>(static_cast<double>(duration) / speed) : duration;
                if (channelLength > longest) {
                    longest = channelLength;
                    length = channelLength;
                    position = pos;
                    lengthRate = speed;
                }
            });
        }
        playing = !first && allPlay;
        if (rate < 0) rate = 0;
        return true;
    }
    if (isSelectedPreviewAssetInPreview() != 0) return false;
    bShot shot;
    if (!preview_shot(sel.layer, shot)) return false;
    return bShotUtils::GetShotFileMediaAttributesByChannelIndex(
               clock, show, shot, sel.channel, &position, nullptr, nullptr, &length, &rate, &playing) == 0;
}

bool gxmPreviewControlGlass::setPreviewMediaState(const float* rate, const bool* playing) {
    gxDocument* document = Basket().document;
    if (!document || !document->PreviewShow()) return false;
    moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;
    bTheaterShow& show = *document->PreviewShow();
    const ShotAssetStruct& sel = fVars->fSelection;
    float speed = rate ? *rate : 0.0f;
    if (sel.nested) {
        for (int layer = 0; layer < kgxMasterLayerListCount; ++layer) {
            bShot shot;
            if (!preview_shot(layer, shot)) continue;
            each_channel(shot, [&](bShot::Channel& channel) {
                long long pos = 0;
                bool plays = false;
                if (bShotUtils::GetShotFileMediaAttributesByChannel(clock, show, shot, channel, &pos, nullptr,
                                                                    nullptr, nullptr, nullptr, &plays) != 0)
                    return;
                bool play = playing ? *playing : plays;
                bShotUtils::SetShotFileMediaAttributesByChannel(clock, show, shot, channel, &pos, nullptr,
                                                                nullptr, rate ? &speed : nullptr, &play,
                                                                nullptr);
            });
        }
        return true;
    }
    if (isSelectedPreviewAssetInPreview() != 0) return false;
    bShot shot;
    if (!preview_shot(sel.layer, shot)) return false;
    long long pos = 0;
    bool plays = false;
    if (bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, show, shot, sel.channel, &pos, nullptr,
                                                             nullptr, nullptr, nullptr, &plays) != 0)
        return false;
    bool play = playing ? *playing : plays;
    return bShotUtils::SetShotFileMediaAttributesByChannelIndex(clock, show, shot, sel.channel, &pos, nullptr,
                                                                nullptr, rate ? &speed : nullptr, &play,
                                                                nullptr) == 0;
}

// ---- selection and refresh

void gxmPreviewControlGlass::select(const ShotAssetStruct& entry) {
    ShotAssetStruct& sel = fVars->fSelection;
    sel.shot = entry.shot;
    sel.asset = entry.asset;
    sel.channel = entry.channel;
    sel.layer = entry.layer;
    sel.nested = false;
}

void gxmPreviewControlGlass::selectAllPreviewMediaControlAsset() {
    ShotAssetStruct& sel = fVars->fSelection;
    sel.shot = sel.asset = sel.layer = sel.channel = -1;
    sel.nested = true;
    clear_list(*sel.entries);
    preview_media(*sel.entries);
    updatePreviewMediaControls(true, true);
}

void gxmPreviewControlGlass::updatePreviewMediaControls(bool changed, bool observe) {
    MediaList media;
    preview_media(media.entries);
    ShotAssetStruct& sel = fVars->fSelection;
    gxDocument* document = Basket().document;
    moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;

    if (media.Count() > 0) {
        if ((sel.asset == -1 && media.Count() == 1) || (sel.asset == 0 && media.Count() == 1)) {
            select(*media.First());
            changed = true;
        } else if (sel.asset == 0 && media.Count() > 1) {
            selectAllPreviewMediaControlAsset();
            return;
        }
    }

    if (!sel.nested && media.Count() > 0 && document && document->PreviewShow()) {
        bTheaterShow& show = *document->PreviewShow();
        const int validity = isSelectedPreviewAssetInPreview();
        if (validity != 0) {
            // The selection left the preview: its media stop, the first entry takes over.
            bShot previous;
            if (sel.shot > 0 &&
                bShotUtils::GetShotForShotAssetID(*document->LiveShow(), sel.shot, previous) == 0) {
                bool playing = false;
                if (bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, show, previous, sel.channel,
                                                                         nullptr, nullptr, nullptr, nullptr,
                                                                         nullptr, &playing) == 0 &&
                    playing) {
                    bool stop = false;
                    bShotUtils::SetShotFileMediaAttributesByChannelIndex(clock, show, previous, sel.channel,
                                                                         nullptr, nullptr, nullptr, nullptr,
                                                                         &stop, nullptr);
                }
            }
            bShot old;
            if (validity == 2 && preview_shot(sel.layer, old)) {
                int n = 0;
                each_channel(old, [&](bShot::Channel& channel) {
                    if (++n == sel.channel) sel.asset = channel.AssetID();
                });
                if (n < sel.channel) sel.channel = 1;
            } else {
                select(*media.First());
            }
            changed = true;
        }
        bShot shot;
        if (preview_shot(sel.layer, shot)) {
            long long position = 0, in = 0, out = 0, duration = 0;
            float speed = 1.0f;
            bool playing = false;
            bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, show, shot, sel.channel, &position,
                                                                 &in, &out, &duration, &speed, &playing);
            out = bShotUtils::ConvertMarkOutRelativeToBeginning(out, duration);
            LockWrite();
            if (changed) {
                const bool inFirst = out < SliderGet(kSelMin);
                if (inFirst) SliderSet(kSelMin, static_cast<double>(in), 1);
                const bool rangeFirst = SliderGet(kMax) < static_cast<double>(duration);
                if (rangeFirst) SliderSet(kMax, static_cast<double>(duration), 1);
                SliderSet(kSelMax, static_cast<double>(out), 1);
                if (!rangeFirst) SliderSet(kMax, static_cast<double>(duration), 1);
                if (!inFirst) SliderSet(kSelMin, static_cast<double>(in), 1);
                UnlockWrite();
                updateSlowMotionMenu(speed);
                updateSliderDuration(duration, in, out);
                LockWrite();
                SliderSet(kValue, static_cast<double>(position), 1);
            } else if (playing) {
                SliderSet(kValue, static_cast<double>(position), 1);
            }
            if (eView* play = ViewFindByName("gxm_preview_media_play_btn")) play->SetBool(kAlt, playing, 2);
            UnlockWrite();
            if (observe) {
                clearAssetRenderInfoObserver();
                observeAssetRenderInfo(sel);
            }
        }
    } else if (sel.nested) {
        // Entries that left the preview stop playing.
        bool stopped = false;
        for (ShotAssetStruct* old : *sel.entries) {
            bool present = false;
            for (ShotAssetStruct* now : media.entries)
                present = present || same_entry(*old, *now);
            if (present) continue;
            bShot shot;
            if (document && document->PreviewShow() && preview_shot(old->layer, shot)) {
                bool stop = false;
                bShotUtils::SetShotFileMediaAttributesByChannelIndex(clock, *document->PreviewShow(), shot,
                                                                     old->channel, nullptr, nullptr, nullptr,
                                                                     nullptr, &stop, nullptr);
            }
            stopped = true;
        }
        changed = changed || stopped;
        if (changed || sel.entries->Count() != media.entries.Count()) {
            clear_list(*sel.entries);
            for (ShotAssetStruct* e : media.entries)
                sel.entries->Append(new ShotAssetStruct(*e));
            changed = true;
        }
        long long length = 0, position = 0;
        float rate = -1, lengthRate = 1.0f;
        bool playing = false;
        if (getPreviewMediaState(length, position, rate, playing, lengthRate)) {
            LockWrite();
            if (changed) SliderSet(kMax, static_cast<double>(length), 1);
            if (eView* play = ViewFindByName("gxm_preview_media_play_btn")) play->SetBool(kAlt, playing, 2);
            if (playing && lengthRate > 0) SliderSet(kValue, static_cast<double>(position) / lengthRate, 1);
            UnlockWrite();
            // The entries changed: what was observed may have left the preview.
            if (changed) clearAssetRenderInfoObserver();
            updateSlowMotionMenu(rate);
            updateSliderDuration(length, 0, length);
            if (observe) {
                clearAssetRenderInfoObserver();
                for (ShotAssetStruct* e : *sel.entries)
                    observeAssetRenderInfo(*e);
            }
        }
    }
    LockWrite();
    // A view shown or hidden takes or gives back its room: without the new
    // layout the controls would show where they last were, over the monitor.
    show_relaid(ViewFindByName("gxm_preview_indicator"), media.Count() == 0);
    show_relaid(ViewFindByName("gxm_preview_control_group"), media.Count() > 0);
    UnlockWrite();
}

void gxmPreviewControlGlass::observeAssetRenderInfo(const ShotAssetStruct& entry) {
    gxDocument* document = Basket().document;
    roTheater* theater = document ? document->Theater() : nullptr;
    bShot shot;
    if (!theater || !preview_shot(entry.layer, shot)) return;
    bShot::Channel channel;
    bool found = false;
    each_channel(shot, [&](bShot::Channel& c) {
        if (!found && c.AssetID() == entry.asset) {
            channel = c;
            found = true;
        }
    });
    if (!found) return;
    // Read before the write lock: the accessors lock the theater themselves.
    std::vector<int> events;
    bShot::RenderInfo video, audio;
    if (channel.VideoInfo(video, 0) == 0 && video.SourceID() != 0) events.push_back(video.EventID());
    if (channel.AudioInfo(audio, 0) == 0 && audio.SourceID() != 0) events.push_back(audio.EventID());
    std::vector<int>& observed = fVars->fObserved;
    theater->LockWrite();
    for (int event : events) {
        if (event == 0 || std::find(observed.begin(), observed.end(), event) != observed.end()) continue;
        theater->Observe(SashObserverID(), event, kAllVariables);
        observed.push_back(event);
    }
    theater->UnlockWrite();
}

void gxmPreviewControlGlass::clearAssetRenderInfoObserver() {
    std::vector<int>& observed = fVars->fObserved;
    if (observed.empty()) return;
    gxDocument* document = Basket().document;
    if (roTheater* theater = document ? document->Theater() : nullptr) {
        theater->LockWrite();
        for (int event : observed)
            theater->StopObserving(SashObserverID(), event, kAllVariables);
        theater->UnlockWrite();
    }
    observed.clear();
}

bool gxmPreviewControlGlass::handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) {
    gxDocument* document = Basket().document;
    roTheater* theater = document ? document->Theater() : nullptr;
    const ShotAssetStruct& sel = fVars->fSelection;
    bShot shot;
    if (what == zTable::kModified && message && changed && theater && document->PreviewShow() &&
        message->AsInt32(zRecord::kTableIDVar, 0) == theater->TableID()) {
        const bool head = changed->ExistsID(kRoPlayHead);
        const bool markIn = changed->ExistsID(kRoMediaIn);
        const bool markOut = changed->ExistsID(kRoMediaOut);
        const bool speedChanged = changed->ExistsID(kRoPlaySpeed);
        if ((head || markIn || markOut || speedChanged) && !sel.nested && preview_shot(sel.layer, shot) &&
            shot.AssetID() == sel.shot) {
            moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;
            long long position = 0, in = 0, out = 0, duration = 0;
            float speed = 1.0f;
            const bool marks = markIn || markOut;
            if (bShotUtils::GetShotFileMediaAttributesByChannelIndex(
                    clock, *document->PreviewShow(), shot, sel.channel, head ? &position : nullptr,
                    marks ? &in : nullptr, marks ? &out : nullptr, marks ? &duration : nullptr,
                    speedChanged ? &speed : nullptr, nullptr) == 0) {
                LockWrite();
                if (head && SliderGet(kValue) != static_cast<double>(position)) {
                    SliderSet(kValue, static_cast<double>(position), 1);
                    UnlockWrite();
                } else if (marks) {
                    out = bShotUtils::ConvertMarkOutRelativeToBeginning(out, duration);
                    if (markIn && SliderGet(kSelMin) != static_cast<double>(in))
                        SliderSet(kSelMin, static_cast<double>(in), 1);
                    else if (markOut && SliderGet(kSelMax) != static_cast<double>(out))
                        SliderSet(kSelMax, static_cast<double>(out), 1);
                    UnlockWrite();
                    updateSliderDuration(duration, in, out);
                } else {
                    UnlockWrite();
                    if (speedChanged) updateSlowMotionMenu(speed);
                }
            }
        }
    }
    return gxGlass::handle_Default(what, message, changed, old);
}

void gxmPreviewControlGlass::updateSlowMotionMenu(float rate) {
    char title[32];
    if (rate > 0)
        std::snprintf(title, sizeof title, "%gx", static_cast<double>(rate));
    else
        std::snprintf(title, sizeof title, "-x");
    LockWrite();
    if (eView* popup = ViewFindByName("gxm_preview_slow_motion")) {
        popup->SetCString(kTitle, title, 2);
        bOrimUtils::View_SetSelectedMenuItemByStringVariable(popup, kTitle, title);
    }
    UnlockWrite();
}

void gxmPreviewControlGlass::updateSliderDuration(long long duration, long long in, long long out) {
    zString text;
    moUtils::ConvertTime(out - in, text, duration < kOneHour ? kTimeMinutesSeconds : kTimeHoursMinutesSeconds,
                         nullptr, true);
    LockWrite();
    if (eView* position = ViewFindByName("gxm_preview_media_position"))
        position->SetCString(kTitle, text.Str(), 2);
    UnlockWrite();
}

// ---- handlers

void gxmPreviewControlGlass::BuildAssetMenu(zRecord& menu) {
    gxDocument* document = Basket().document;
    if (!document) return;
    MediaList media;
    preview_media(media.entries);
    eMenuRecord items(menu);
    const ShotAssetStruct& sel = fVars->fSelection;
    for (ShotAssetStruct* e : media.entries) {
        zRecord shotInfo, assetInfo;
        if (document->AssetManager()->GetAssetInformation(e->shot, shotInfo) != 0 ||
            document->AssetManager()->GetAssetInformation(e->asset, assetInfo) != 0)
            continue;
        const char* shotName = bAssetAccessorRO(&shotInfo).Name();
        const char* assetName = bAssetAccessorRO(&assetInfo).Name();
        char title[512], command[96];
        std::snprintf(title, sizeof title, "%s - %s", shotName ? shotName : "", assetName ? assetName : "");
        std::snprintf(command, sizeof command, "cmd_preview_select_asset_%d_%d_%d_%d", e->shot, e->asset,
                      e->channel, e->layer);
        items.Item_Add(title, !sel.nested && sel.shot == e->shot && sel.asset == e->asset, command, nullptr);
    }
    if (media.Count() > 1) {
        items.Item_Add("---", false, "", nullptr);
        items.Item_Add(ePatois::Lookup("preview_select_all"), sel.nested, "cmd_preview_select_asset_all",
                       nullptr);
    }
}

void gxmPreviewControlGlass::handle_selector(zRecord*, zRecord*) {
    zRecord menu;
    BuildAssetMenu(menu);
    LockWrite();
    gxGUIUtils::PopUpMenuAt(ViewFindByName(kSelector), menu);
    UnlockWrite();
}

void gxmPreviewControlGlass::handle_slider(zRecord*, zRecord* changed) {
    slider_moved(!changed || changed->ExistsID(kValue), changed && changed->ExistsID(kSelMin),
                 changed && changed->ExistsID(kSelMax));
}

void gxmPreviewControlGlass::handle_bin(zRecord*, zRecord*) {
    const ShotAssetStruct before(fVars->fSelection);
    updatePreviewMediaControls(true, true);
    if (!same_entry(before, fVars->fSelection) || before.nested != fVars->fSelection.nested) {
        const bool pause = false;
        setPreviewMediaState(nullptr, &pause);
    }
}

void gxmPreviewControlGlass::slider_moved(bool position, bool in, bool out) {
    gxDocument* document = Basket().document;
    if (!document || !document->PreviewShow()) return;
    moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;
    bTheaterShow& show = *document->PreviewShow();
    const ShotAssetStruct& sel = fVars->fSelection;
    LockRead();
    const double head = SliderGet(kValue), markIn = SliderGet(kSelMin), markOut = SliderGet(kSelMax);
    UnlockRead();
    if (sel.nested) {
        for (int layer = 0; layer < kgxMasterLayerListCount; ++layer) {
            bShot shot;
            if (!preview_shot(layer, shot)) continue;
            each_channel(shot, [&](bShot::Channel& channel) {
                // The channel's picture gives its default action (2 loops) and its rate.
                int action = 0;
                float speed = 1.0f;
                bShot::RenderInfo video;
                if (channel.VideoInfo(video, 0) == 0 && video.SourceID() != 0) {
                    action = video.DefaultActionFlags();
                    speed = video.PlaySpeed();
                }
                int audioFlags = 0, videoFlags = 0;
                if (!bShotUtils::PlayFlagForChannel(*document->AssetManager(), channel, &audioFlags,
                                                    &videoFlags) ||
                    !gxShotUtils::IsValidCountDownAsset(channel.AssetID(), *document->AssetManager()))
                    return;
                long long duration = 0;
                bool playing = false;
                if (bShotUtils::GetShotFileMediaAttributesByChannel(clock, show, shot, channel, nullptr,
                                                                    nullptr, nullptr, &duration, nullptr,
                                                                    &playing) != 0)
                    return;
                const long long target = static_cast<long long>(speed * static_cast<float>(head));
                // The target is compared with the channel's own duration: the head of
                // a slower channel is still inside its medium while the slider runs
                // past that duration in the longer span of all channels.
                long long to = 0;
                if (action == 2 && duration > 0)
                    to = target % duration;
                else
                    to = target < duration ? target : duration;
                if (bShotUtils::SetShotFileMediaAttributesByChannel(clock, show, shot, channel, &to, nullptr,
                                                                    nullptr, nullptr, &playing, nullptr) != 0 &&
                    zTrace::Default())
                    zTrace::Default()->TraceNote("Failed to set Position from Preview Media Control Slider\n");
            });
        }
        return;
    }
    bShot shot;
    if (!preview_shot(sel.layer, shot)) return;
    long long duration = 0;
    if (bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, show, shot, sel.channel, nullptr, nullptr,
                                                             nullptr, &duration, nullptr, nullptr) != 0) {
        if (zTrace::Default()) zTrace::Default()->TraceNote("Failed to Get channel asset duration\n");
        return;
    }
    long long pos = static_cast<long long>(head), mIn = static_cast<long long>(markIn),
              mOut = -static_cast<long long>(markOut);
    if (bShotUtils::SetShotFileMediaAttributesByChannelIndex(
            clock, show, shot, sel.channel, position ? &pos : nullptr, in ? &mIn : nullptr,
            out ? &mOut : nullptr, nullptr, nullptr, nullptr) == 0 &&
        (in || out))
        updateSliderDuration(duration, static_cast<long long>(markIn), static_cast<long long>(markOut));
}

// ---- commands and ticker

bool gxmPreviewControlGlass::HandleCommand(const char* command) {
    if (!command) return false;
    ShotAssetStruct& sel = fVars->fSelection;
    if (const char* at = std::strstr(command, "cmd_preview_select_asset_")) {
        const char* arg = at + std::strlen("cmd_preview_select_asset_");
        if (std::strcmp(arg, "all") == 0) {
            selectAllPreviewMediaControlAsset();
            return true;
        }
        int shot = 0, asset = 0, channel = 0, layer = 0;
        if (std::sscanf(arg, "%d_%d_%d_%d", &shot, &asset, &channel, &layer) == 4) {
            sel.shot = shot;
            sel.asset = asset;
            sel.channel = channel;
            sel.layer = layer;
            sel.nested = false;
            if (asset > 0) updatePreviewMediaControls(true, true);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_preview_media_toggle_play") == 0) {
        long long length = 0, position = 0;
        float rate = -1, lengthRate = 1.0f;
        bool playing = false;
        getPreviewMediaState(length, position, rate, playing, lengthRate);
        playing = !playing;
        setPreviewMediaState(nullptr, &playing);
        LockWrite();
        if (eView* play = ViewFindByName("gxm_preview_media_play_btn")) play->SetBool(kAlt, playing, 2);
        UnlockWrite();
        return true;
    }
    if (std::strcmp(command, "cmd_preview_media_magnify") == 0) {
        fVars->showZoomSliderPopup();
        return true;
    }
    if (const char* at = std::strstr(command, "cmd_preview_slow_motion_")) {
        const float rate = std::strtof(at + std::strlen("cmd_preview_slow_motion_"), nullptr);
        setPreviewMediaState(&rate, nullptr);
        updateSlowMotionMenu(rate);
        return true;
    }
    const char* jump = std::strstr(command, "cmd_jump_mark_");
    const char* mark = std::strstr(command, "cmd_set_mark_");
    if (jump || mark) {
        gxDocument* document = Basket().document;
        bShot shot;
        long long position = 0, in = 0, out = 0, duration = 0;
        if (document && document->PreviewShow() && !sel.nested && preview_shot(sel.layer, shot)) {
            moClock* clock = Basket().MediaSystem() ? Basket().MediaSystem()->PreviewClock() : nullptr;
            bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, *document->PreviewShow(), shot,
                                                                 sel.channel, &position, &in, &out, &duration,
                                                                 nullptr, nullptr);
        }
        LockWrite();
        if (jump) {
            const char* arg = jump + std::strlen("cmd_jump_mark_");
            const long long to = std::strcmp(arg, "in") == 0 ? in
                                 : std::strcmp(arg, "out") == 0
                                     ? bShotUtils::ConvertMarkOutRelativeToBeginning(out, duration)
                                     : position;
            SliderSet(kValue, static_cast<double>(to), 0);
        } else {
            const char* arg = mark + std::strlen("cmd_set_mark_");
            if (std::strcmp(arg, "in") == 0) SliderSet(kSelMin, static_cast<double>(position), 0);
            if (std::strcmp(arg, "out") == 0) SliderSet(kSelMax, static_cast<double>(position), 0);
        }
        UnlockWrite();
        // Setting a mark is passed on to the window's other handlers.
        return jump != nullptr;
    }
    return false;
}

void gxmPreviewControlGlass::Ticker_Tick(long long now) {
    if (fVars->fTickedOnce && now - fVars->fLastTick < kTickerIntervalMs) return;
    gxDocument* document = Basket().document;
    bool audio = false;
    for (int layer = 0; layer < kgxMasterLayerListCount && document && !audio; ++layer) {
        bShot shot;
        if (preview_shot(layer, shot)) audio = bShotUtils::ShotHasAnyAudioAssets(*document->LiveShow(), shot);
    }
    if (audio != fVars->fHadAudio || !fVars->fTickedOnce) {
        LockWrite();
        show_relaid(ViewFindByName("gxm_preview_audio_out_mute"), audio);
        show_relaid(ViewFindByName("gxm_preview_audio_out_muted_state"), !audio);
        UnlockWrite();
        fVars->fHadAudio = audio;
    }
    fVars->fLastTick = now;
    if (!fVars->fTickedOnce) {
        updatePreviewMediaControls(false, false);
        const bool pause = false;
        setPreviewMediaState(nullptr, &pause);
        fVars->fTickedOnce = true;
    }
    updatePreviewMediaControls(false, false);
}

// ---- replay shots and zoom

void gxmPreviewControlGlass::Variables::NewReplayShotCreated(bShot& shot, int assetID) {
    int n = 0, found = 0;
    each_channel(shot, [&](bShot::Channel& channel) {
        ++n;
        if (!found && channel.AssetID() == assetID) found = n;
    });
    if (!found) return;
    fSelection.shot = shot.AssetID();
    fSelection.asset = assetID;
    fSelection.channel = found;
    fSelection.nested = false;
    // The layer that previews the replay shot.
    for (int layer = 0; layer < kgxMasterLayerListCount; ++layer) {
        bShot previewed;
        if (fGlass->preview_shot(layer, previewed) && previewed.AssetID() == fSelection.shot)
            fSelection.layer = layer;
    }
    if (assetID > 0) fGlass->updatePreviewMediaControls(true, true);
}

float gxmPreviewControlGlass::Variables::adjustSliderZoom(float zoom) {
    gxmPreviewControlGlass& g = *fGlass;
    long long a = 0, e = 0, duration = 0;
    if (fSelection.nested) {
        long long position = 0;
        float rate = -1, lengthRate = 1.0f;
        bool playing = false;
        g.getPreviewMediaState(duration, position, rate, playing, lengthRate);
        a = position - 500000 < 0 ? 0 : position - 500000;
        e = position + 500000 > duration ? duration : position + 500000;
    } else {
        gxDocument* document = g.Basket().document;
        bShot shot;
        if (document && document->PreviewShow() && g.preview_shot(fSelection.layer, shot)) {
            moClock* clock = g.Basket().MediaSystem() ? g.Basket().MediaSystem()->PreviewClock() : nullptr;
            long long out = 0;
            if (bShotUtils::GetShotFileMediaAttributesByChannelIndex(clock, *document->PreviewShow(), shot,
                                                                     fSelection.channel, nullptr, &a, &out,
                                                                     &duration, nullptr, nullptr) == 0)
                e = bShotUtils::ConvertMarkOutRelativeToBeginning(out, duration);
        }
    }
    return ZoomSpan(*this, zoom, a, e, duration);
}

float gxmPreviewControlGlass::ZoomSpan(Variables& vars, float zoom, long long a, long long e,
                                       long long duration) {
    gxmPreviewControlGlass& g = *vars.fGlass;
    if (a == 0 && e == duration) return 0.0f;
    const double level = zoom <= 0 ? 0.0 : (std::log(static_cast<double>(zoom)) / std::log(7.0) + 7.0) / 7.0;
    long long window = static_cast<long long>((1.0 - level) * static_cast<double>(duration));
    if (window < 1000000) window = 1000000;
    const long long span = e - a;
    if (window <= span) {
        window = span;
        const float exponent = (1.0f - static_cast<float>(span) / static_cast<float>(duration)) * 7.0f - 7.0f;
        zoom = std::pow(7.0f, exponent);
    }
    const bool zoomingIn = !(static_cast<float>(level) < vars.fPreviousZoom);
    vars.fPreviousZoom = static_cast<float>(level);
    g.LockWrite();
    const long long start = static_cast<long long>(g.SliderGet(kMin));
    const long long end = static_cast<long long>(g.SliderGet(kMax));
    long long newStart = start, newEnd = end;
    if (zoomingIn) {
        const long long left = a - start, right = end - e;
        if (left + right == 0) {
            g.UnlockWrite();
            return zoom;
        }
        const double room = static_cast<double>(window - span);
        newStart =
            a - static_cast<long long>(static_cast<double>(left) / static_cast<double>(left + right) * room);
        newEnd =
            e + static_cast<long long>(static_cast<double>(right) / static_cast<double>(left + right) * room);
    } else {
        const long long grow = window - (end - start);
        const double outside = static_cast<double>(a + duration - e);
        if (outside > 0) {
            newStart =
                start - static_cast<long long>(static_cast<double>(a) / outside * static_cast<double>(grow));
            newEnd = end + static_cast<long long>(static_cast<double>(duration - e) / outside *
                                                  static_cast<double>(grow));
        }
    }
    g.SliderSet(kMin, static_cast<double>(newStart), 0);
    g.SliderSet(kMax, static_cast<double>(newEnd), 0);
    g.UnlockWrite();
    return zoom;
}

void gxmPreviewControlGlass::Variables::showZoomSliderPopup() {
    gxmPreviewControlGlass& g = *fGlass;
    if (fZoom) {
        fZoom->setSliderValue(1.0f);
        return;
    }
    zRecord* description = bOrimUtils::LoadXMLFileFromResources(g.Purse(), "preview_zoom_gui.xml");
    if (!description) return;
    g.LockRead();
    eView* magnifier = g.ViewFindByName("gxm_preview_slider_magnifier_group");
    eView* group = g.ViewFindByName("gxm_preview_control_group");
    zRect magnifierFrame = magnifier ? magnifier->Frame() : zRect();
    zRect groupFrame = group ? group->Frame() : zRect();
    g.UnlockRead();
    if (magnifier && group) {
        zRect screenMagnifier, screenGroup;
        g.ConvertToScreen(screenMagnifier, magnifierFrame);
        g.ConvertToScreen(screenGroup, groupFrame);
        zPoint at(screenMagnifier.left, screenMagnifier.bottom);
        auto* zoom = new gxmPreviewZoomGlass(*g.Purse(), g.SashObserverID(), this);
        if (g.PopupWindowCustom_Request(static_cast<int>(kZoomPopup), "preview_zoom_window",
                                        "preview_zoom_gui", at, zoom, description, &screenGroup) == 0)
            fZoom = zoom;
        else
            delete zoom;
    }
    delete description;
}
