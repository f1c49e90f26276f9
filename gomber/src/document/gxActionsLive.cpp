// Going live: the preview, or given shots, taken onto the program with a
// transition; the preview filled from the document's selected shots; single
// layers hidden, shown and taken again; the switch menu's transition items.
#include "gxActions.h"
#include "gxActionsGoQueue.h"

#include "SourceSDKManager.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "bWorkerThread.h"
#include "eMenuRecord.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxPlaylistPlaybackTimer.h"
#include "gxPlaylistShot.h"
#include "gxmState.h"
#include "roEventKeys.h"
#include "zString.h"
#include "zThread.h"
#include "zTrace.h"

#include <algorithm>
#include <string>
#include <vector>

struct gxActions::GoEntries {
    bTheaterShow::be_transition_layers layers;
    bShot shots[6];
};

namespace {

// Shot event a source gets when it is about to leave the program.
constexpr int kShotEventBuildOut = 3;
// The show layers a go walks, in this order.
constexpr int kGoShowLayers[6] = {1, 2, 3, 4, 5, 7};

using GoItem = gxActions_GoQueue::Item;

struct BuildOut {
    long long duration;
    std::string uniqueID;
    long long delay;
};

// The asset's information: false when it cannot be read.
bool read_asset(bAssetManager* assets, int asset, zRecord& out) {
    return assets && asset != 0 && assets->GetAssetInformation(asset, out) == 0;
}

} // namespace

bTheaterShow* gxActions::live_show() const {
    if (fLiveShow) return fLiveShow;
    return fDocument ? fDocument->LiveShow() : nullptr;
}

// ---- Go ----------------------------------------------------------------------

void gxActions::Go(gx_master_layer layer, bool allLayers, int transition, int mode, long long duration) {
    // With the note the transition routine writes, how long a go waited to be scheduled.
    if (gxMediaSystem* media = fBasket.MediaSystem(); media && zTrace::Default())
        zTrace::Default()->TraceNote("go asked at media time %lld\n", media->MasterMediaTime());
    bWorkerThread* worker = fBasket.WorkerThread();
    if (mode == kGoSync || !worker) {
        go(layer, allLayers, transition, duration);
        return;
    }
    auto* item = new GoItem{this, layer, allLayers, transition, duration};
    {
        std::lock_guard<std::recursive_mutex> hold(fGoQueue->lock);
        if (transition != 0)
            for (GoItem* waiting : fGoQueue->waiting)
                if (waiting->warmShot == 0 && waiting->transition == transition) {
                    delete item;
                    return;
                }
        fGoQueue->waiting.push_back(item);
    }
    worker->QueueWork(&gxActions::run_queued_go, item, transition, true);
}

void gxActions::run_queued_go(void* data, int) {
    auto* item = static_cast<GoItem*>(data);
    gxActions* self = item->actions;
    if (!self->fGoQueue->Take(item)) return; // already freed
    self->go(item->layer, item->allLayers, item->transition, item->duration);
    delete item;
}

int gxActions::current_transition() {
    if (!fDocument || !fDocument->AssetManager()) return 0;
    zString name;
    fDocument->GetTransition(name, "");
    if (!name.Str() || !*name.Str()) return 0;
    return fDocument->AssetManager()->FindAssetForUniqueID(name.Str());
}

void gxActions::split_transition(int transition, int& program, int& perLayer, const zRecord*& data) {
    program = 0;
    perLayer = transition;
    data = nullptr;
    if (transition == 0 || !fDocument) return;
    zRecord info;
    if (!read_asset(fDocument->AssetManager(), transition, info)) return;
    bAssetAccessorRO asset(&info);
    if (asset.MediaType() != kBeMediaTransition) return;
    program = transition;
    perLayer = 0;
    if (const char* uniqueID = asset.UniqueID())
        data = fDocument->TransitionDataStorage().FindChildByStrVariable(kRoUniqueID, uniqueID, true,
                                                                         0xFFFFFFFFu, zRecord::kMatchWhole);
}

void gxActions::warm(bShot& shot, int showLayer) {
    bTheaterShow* show = live_show();
    gxMediaSystem* media = fBasket.MediaSystem();
    bMediaDisplay* display = fDisplay ? fDisplay : fBasket.MasterDisplay();
    if (!show || !media || !display || shot.EventID() == 0) return;
    {
        // Warmed while it waited in preview: it goes as it is. Once taken it
        // is warmed again before it goes live another time.
        std::lock_guard<std::recursive_mutex> hold(fGoQueue->lock);
        auto at = fGoQueue->warmed.find(showLayer);
        const bool ready = at != fGoQueue->warmed.end() && at->second == shot.EventID();
        if (at != fGoQueue->warmed.end()) fGoQueue->warmed.erase(at);
        if (ready) {
            if (zTrace::Default())
                zTrace::Default()->TraceNote("go takes shot %d warmed in preview\n", shot.EventID());
            return;
        }
    }
    if (show->OriginalShotIDOnLayer(showLayer) != shot.EventID()) media->WarmAShot(shot, *show, *display);
}

void gxActions::queue_preview_warm(int shotID, int showLayer) {
    bWorkerThread* worker = fBasket.WorkerThread();
    if (!worker || shotID == 0) return;
    auto* item = new GoItem{this, gx_master_layer{}, false, 0, 0, shotID, showLayer};
    {
        std::lock_guard<std::recursive_mutex> hold(fGoQueue->lock);
        // The preview is sent again on every choice of a shot: a layer whose
        // shot is warmed already keeps it.
        auto at = fGoQueue->warmed.find(showLayer);
        if (at != fGoQueue->warmed.end() && at->second == shotID) {
            delete item;
            return;
        }
        if (at != fGoQueue->warmed.end()) fGoQueue->warmed.erase(at);
        fGoQueue->waiting.push_back(item);
    }
    // Not urgent: a go asked meanwhile runs first and takes what it finds.
    worker->QueueWork(&gxActions::run_queued_warm, item, 0, false);
}

void gxActions::run_queued_warm(void* data, int) {
    auto* item = static_cast<GoItem*>(data);
    gxActions* self = item->actions;
    if (!self->fGoQueue->Take(item)) return; // already freed
    std::lock_guard<std::recursive_mutex> warming(self->fGoQueue->warming);
    bTheaterShow* show = self->live_show();
    gxMediaSystem* media = self->fBasket.MediaSystem();
    bMediaDisplay* display = self->fDisplay ? self->fDisplay : self->fBasket.MasterDisplay();
    bPreviewShow* preview = self->fDocument ? self->fDocument->PreviewShow() : nullptr;
    bShot shot;
    // Only while the shot still waits in preview there and is not live there.
    if (show && media && display && preview &&
        preview->PreviewOriginalShotIDOnLayer(shot, item->warmLayer) == 0 &&
        shot.EventID() == item->warmShot && show->OriginalShotIDOnLayer(item->warmLayer) != item->warmShot &&
        show->GetShotForID(item->warmShot, shot) == 0 &&
        media->WarmAPreviewedShot(shot, *show, *display) == 0) {
        std::lock_guard<std::recursive_mutex> hold(self->fGoQueue->lock);
        self->fGoQueue->warmed[item->warmLayer] = item->warmShot;
        if (zTrace::Default())
            zTrace::Default()->TraceNote("warmed shot %d in preview on show layer %d at media time %lld\n",
                                         item->warmShot, item->warmLayer, media->MasterMediaTime());
    }
    delete item;
}

void gxActions::prepare_entry(GoEntries& entries, int index, int showLayer, int takenLayer, bool allLayers,
                              int perLayer, bShot& view) {
    bPreviewShow* preview = fDocument ? fDocument->PreviewShow() : nullptr;
    if (!preview || preview->PreviewOriginalShotIDOnLayer(view, showLayer) != 0 || view.EventID() == 0)
        return;
    // A playlist member keeps its playlist's choice.
    prepare_playlist_entry(showLayer, view);
    bTheaterShow::be_transition_layer& entry = entries.layers.layer[index];
    entry.masterLayer = showLayer;
    entry.shot = &view;
    entry.transitionAsset = (showLayer == takenLayer || allLayers) ? perLayer : 0;
    bShot link;
    entry.invisible = preview->PreviewShotForLayer(link, showLayer) == 0 && link.IsInvisible();
    warm(view, showLayer);
}

void gxActions::go(gx_master_layer layer, bool allLayers, int transition, long long duration) {
    if (!fDocument || !live_show()) return;
    Playlist_Playback_Timer::Hold playlists(*PlaylistTimer());
    std::lock_guard<std::recursive_mutex> warming(fGoQueue->warming);
    const int taken = gxDocument::DocLayerToTheaterLayer(layer);
    if (transition == 0) transition = current_transition();
    int program = 0, perLayer = 0;
    const zRecord* data = nullptr;
    split_transition(transition, program, perLayer, data);
    GoEntries entries;
    for (int i = 0; i < 6; ++i)
        prepare_entry(entries, i, kGoShowLayers[i], taken, allLayers, perLayer, entries.shots[i]);
    if (duration < 0) duration = fDocument->GetDurationMicro(gxDocument::DefaultDuration());
    this->transition(entries, duration, program, data);
}

// ---- The transition routine ------------------------------------------------------

long long gxActions::build_out_duration(const char* uniqueID) {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    return sdk ? sdk->GetBuildOut(uniqueID) : 0;
}

void gxActions::send_build_out(const char* uniqueID) {
    SourceSDKManager::SendShotEvent(uniqueID, kShotEventBuildOut);
}

void gxActions::build_out_wait(long long microseconds) {
    zThread::MicroSleep(microseconds);
}

void gxActions::transition(GoEntries& entries, long long duration, int programTransition,
                           const zRecord* data) {
    bTheaterShow* show = live_show();
    if (!show) return;
    if (duration != 0) {
        std::vector<BuildOut> outs;
        long long largest = 0;
        bAssetManager* assets = fDocument ? fDocument->AssetManager() : nullptr;
        for (const bTheaterShow::be_transition_layer& entry : entries.layers.layer) {
            if (!entry.shot) continue;
            bShot live;
            if (show->GetLiveShot(live, entry.masterLayer) != 0) continue;
            const int liveAsset = live.AssetID();
            if (liveAsset == 0 || liveAsset == entry.shot->AssetID()) continue;
            const int layerCount = live.LayerCount();
            for (int l = 0; l < layerCount; ++l) {
                bShot::Layer shotLayer;
                if (live.LayerByIndex(shotLayer, l) != 0) continue;
                bShot::Channel channel;
                for (int c = 0; shotLayer.IterateChannel(channel, c) == 0; ++c) {
                    zRecord info;
                    if (!read_asset(assets, channel.AssetID(), info)) continue;
                    const char* uniqueID = bAssetAccessorRO(&info).UniqueID();
                    if (!uniqueID || !*uniqueID) continue;
                    const long long wanted = build_out_duration(uniqueID);
                    if (wanted == 0) continue;
                    outs.push_back({wanted, uniqueID, 0});
                    largest = std::max(largest, wanted);
                }
            }
        }
        if (largest != 0) {
            std::stable_sort(outs.begin(), outs.end(),
                             [](const BuildOut& a, const BuildOut& b) { return a.duration > b.duration; });
            for (size_t i = 0; i < outs.size(); ++i)
                outs[i].delay =
                    i + 1 < outs.size() ? outs[i].duration - outs[i + 1].duration : outs[i].duration;
            // The longest build-out starts first; all end when the transition starts.
            for (const BuildOut& out : outs) {
                send_build_out(out.uniqueID.c_str());
                if (out.delay > 0) build_out_wait(out.delay);
            }
        }
    }
    gxMediaSystem* media = fBasket.MediaSystem();
    const long long now = media ? media->MasterMediaTime() : 0;
    show->Transition(now, duration, entries.layers, programTransition, data);
    if (zTrace::Default())
        zTrace::Default()->TraceNote("transition from media time %lld for %lld\n", now, duration);
    if (fDocument) fDocument->GoAction_Signal();
}

// ---- Playlists going live -----------------------------------------------------------

void gxActions::prepare_playlist_entry(int showLayer, bShot& view) {
    zRecord info;
    bTheaterShow* show = live_show();
    const int asset = view.AssetID();
    if (!show || !read_asset(fDocument->AssetManager(), asset, info)) return;
    if (bAssetAccessorRO(&info).IsShotInPlaylist()) {
        gxPlaylistShot* playlist = gxPlaylistShot::GetPlaylistWithAssetID(*fDocument, this, asset);
        if (!playlist) return;
        if (playlist->IsPlaylistLive()) {
            // The layer keeps what the playlist shows.
            show->GetLiveShot(view, showLayer);
        } else {
            bShot live;
            if (show->GetLiveShot(live, showLayer) == 0 && live.AssetID() > 0)
                playlist->SetPreviousLiveShot(live.AssetID());
            playlist->SetActiveAsset(asset, false);
            StartPlaylistPlayback(playlist->AssetID());
        }
        delete playlist;
        return;
    }
    make_active_in_playlist(asset);
    int index = -1;
    if (gxDocument::LayerGetIndex(gxDocument::TheaterLayerToDocLayer(showLayer), &index) == 0 && index >= 0 &&
        index < 6)
        PlaylistTimer()->RemovePlaylist(index);
}

void gxActions::make_active_in_playlist(int asset) {
    gxPlaylistShot* playlist = gxPlaylistShot::GetPlaylistWithAssetID(*fDocument, this, asset);
    if (!playlist) return;
    if (playlist->GetActiveAsset() != asset) playlist->SetActiveAsset(asset, false);
    delete playlist;
}

int gxActions::playlist_shot_to_take(int shotAsset, const bAssetAccessorRO& asset) {
    if (!asset.IsPlaylistShot()) {
        make_active_in_playlist(shotAsset);
        return asset.ShotID();
    }
    gxPlaylistShot playlist(*fDocument, this, shotAsset);
    if (playlist.IsPlaylistLive()) return asset.ShotID();
    bShot live;
    bTheaterShow* show = live_show();
    if (show && show->GetLiveShot(live, playlist.GetMasterLayer()) == 0 && live.AssetID() > 0) {
        // A member of another playlist stands for its playlist.
        int previous = live.AssetID();
        if (gxPlaylistShot* other = gxPlaylistShot::GetPlaylistWithAssetID(*fDocument, this, previous)) {
            previous = other->AssetID();
            delete other;
        }
        playlist.SetPreviousLiveShot(previous);
    }
    StartPlaylistPlayback(shotAsset);
    zRecord member;
    if (!read_asset(fDocument->AssetManager(), playlist.GetActiveAsset(), member)) return asset.ShotID();
    return bAssetAccessorRO(&member).ShotID();
}

// ---- Given shots -------------------------------------------------------------------

int gxActions::GoLiveShot(const int shots[6], int transition, long long duration) {
    bTheaterShow* show = live_show();
    if (!fDocument || !show || !shots) return -1;
    Playlist_Playback_Timer::Hold playlists(*PlaylistTimer());
    std::lock_guard<std::recursive_mutex> warming(fGoQueue->warming);
    bAssetManager* assets = fDocument->AssetManager();
    bPreviewShow* preview = fDocument->PreviewShow();
    int program = 0, perLayer = 0;
    const zRecord* data = nullptr;
    split_transition(transition, program, perLayer, data);
    GoEntries entries;
    for (int i = 0; i < 6; ++i) {
        const int showLayer = gxDocument::DocLayerToTheaterLayer(kgxMasterLayerList[i]);
        bTheaterShow::be_transition_layer& entry = entries.layers.layer[i];
        bShot& shot = entries.shots[i];
        if (shots[i] < 1) {
            entry.masterLayer = showLayer;
            if (show->GetLiveShot(shot, showLayer) != 0) continue;
        } else {
            zRecord info;
            if (!read_asset(assets, shots[i], info)) return -1;
            bAssetAccessorRO asset(&info);
            if (asset.CreatedForLayer() != showLayer) return -1;
            entry.masterLayer = asset.CreatedForLayer();
            if (show->GetShotForID(playlist_shot_to_take(shots[i], asset), shot) != 0) continue;
        }
        entry.shot = &shot;
        entry.transitionAsset = perLayer;
        bShot link;
        entry.invisible =
            preview && preview->PreviewShotForLayer(link, entry.masterLayer) == 0 && link.IsInvisible();
        warm(shot, entry.masterLayer);
    }
    if (duration < 0) duration = fDocument->GetDurationMicro(gxDocument::DefaultDuration());
    this->transition(entries, duration, program, data);
    return 0;
}

// ---- Preview -------------------------------------------------------------------------

void gxActions::GoPreview() {
    if (!fDocument) return;
    for (gx_master_layer layer : kgxMasterLayerList) {
        const int shot = fDocument->GetShotOnLayer(layer, 0);
        if (shot != 0) SendShotToLayer(shot, layer);
    }
    fDocument->GoAction_Signal();
}

void gxActions::SendShotToLayer(int shotAsset, gx_master_layer layer) {
    if (!fDocument || shotAsset == 0) return;
    zRecord info;
    if (!read_asset(fDocument->AssetManager(), shotAsset, info)) return;
    bPreviewShow* preview = fDocument->PreviewShow();
    if (!preview) return;
    int shotID = bAssetAccessorRO(&info).ShotID();
    if (bAssetAccessorRO(&info).IsPlaylistShot()) {
        // A playlist is previewed by its active member.
        gxPlaylistShot playlist(*fDocument, this, shotAsset);
        zRecord member;
        if (playlist.AssetCount() > 0 &&
            read_asset(fDocument->AssetManager(), playlist.GetActiveAsset(), member))
            shotID = bAssetAccessorRO(&member).ShotID();
    }
    bShot shot;
    const int showLayer = gxDocument::DocLayerToTheaterLayer(layer);
    if (preview->GetShotForID(shotID, shot) == 0 && preview->SetPreviewShot(shot, showLayer) == 0)
        queue_preview_warm(shot.EventID(), showLayer);
}

int gxActions::GetShotForLayer(bShot& out, gx_master_layer layer, int view) {
    const int showLayer = gxDocument::DocLayerToTheaterLayer(layer);
    if (view == kViewLive) {
        if (bTheaterShow* show = live_show()) show->GetLiveShot(out, showLayer);
    } else if (view == kViewPreview) {
        if (bPreviewShow* preview = fDocument ? fDocument->PreviewShow() : nullptr)
            preview->PreviewShotForLayer(out, showLayer);
    }
    return 0;
}

int gxActions::GetOriginalShotForLayer(bShot& out, gx_master_layer layer, int view) {
    const int showLayer = gxDocument::DocLayerToTheaterLayer(layer);
    if (view == kViewLive) {
        if (bTheaterShow* show = live_show()) {
            const int original = show->OriginalShotIDOnLayer(showLayer);
            if (original != 0) show->GetShotForID(original, out);
        }
    } else if (view == kViewPreview) {
        if (bPreviewShow* preview = fDocument ? fDocument->PreviewShow() : nullptr)
            preview->PreviewOriginalShotIDOnLayer(out, showLayer);
    }
    return 0;
}

// ---- Visibility and flushing ------------------------------------------------------------

bool gxActions::GetLayerVisiblity(gx_master_layer layer, int view) {
    bTheaterShow* show = live_show();
    if (!show) return false;
    show->LockRead();
    bShot shot;
    GetShotForLayer(shot, layer, view);
    const bool visible = !shot.IsInvisible();
    show->UnlockRead();
    return visible;
}

void gxActions::SetLayerVisiblity(gx_master_layer layer, bool visible, int view) {
    bTheaterShow* show = live_show();
    if (!show || !fDocument) return;
    show->LockWrite();
    bShot shot;
    GetShotForLayer(shot, layer, view);
    if (view == kViewLive) {
        GoEntries entries;
        // The copy lives outside the document's shots.
        if (shot.EventID() != 0 && show->CreateNewShot(entries.shots[0], true) == 0 &&
            show->CopyShot(shot, entries.shots[0]) == 0) {
            bTheaterShow::be_transition_layer& entry = entries.layers.layer[0];
            entry.masterLayer = gxDocument::DocLayerToTheaterLayer(layer);
            entry.shot = &entries.shots[0];
            entry.transitionAsset = current_transition();
            entry.invisible = !visible;
            transition(entries, fDocument->GetDurationMicro(gxDocument::DefaultDuration()), 0, nullptr);
        }
    } else if (shot.EventID() != 0) {
        shot.SetInvisible(!visible);
    }
    show->UnlockWrite();
    if (view != kViewLive && fDocument->AutoLive_IsOn()) Go(layer, false, 0, kGoAsync, -1);
}

void gxActions::FlushShotByShotID(int shotID) {
    bTheaterShow* show = live_show();
    if (shotID == 0 || !show) return;
    const int showLayer = show->FindLayerForLiveShotID(shotID);
    GoEntries entries;
    if (showLayer >= 1 && showLayer <= 5) {
        if (show->GetShotForID(shotID, entries.shots[0]) != 0) return;
        bTheaterShow::be_transition_layer& entry = entries.layers.layer[0];
        entry.masterLayer = showLayer;
        entry.shot = &entries.shots[0];
        bPreviewShow* preview = fDocument ? fDocument->PreviewShow() : nullptr;
        bShot link;
        entry.invisible = preview && preview->PreviewShotForLayer(link, showLayer) == 0 && link.IsInvisible();
        entry.transitionAsset = (showLayer == 1 || showLayer == 5) ? show->AssetIDForSmooth() : 0;
    } else if (showLayer != 7 && showLayer != 8) {
        return;
    }
    transition(entries, 0, 0, nullptr);
}

void gxActions::FlushShotByShotAssetID(int shotAsset) {
    zRecord info;
    const bool known = fDocument && read_asset(fDocument->AssetManager(), shotAsset, info);
    FlushShotByShotID(known ? bAssetAccessorRO(&info).ShotID() : 0);
}

int gxActions::IsShotInPreviewOrLive(int shotAsset) {
    if (!fDocument || shotAsset == 0) return 0;
    zRecord info;
    if (!read_asset(fDocument->AssetManager(), shotAsset, info)) return 0;
    const int shot = bAssetAccessorRO(&info).ShotID();
    if (shot == 0) return 0;
    if (bTheaterShow* show = live_show(); show && show->FindLayerForLiveShotID(shot) != 0) return kShotLive;
    bPreviewShow* preview = fDocument->PreviewShow();
    if (preview && preview->FindLayerForPreviewShotID(shot, nullptr) != -1) return kShotInPreview;
    return 0;
}

// ---- The switch menu ------------------------------------------------------------------

void gxActions::RebuildSwitchMenu(zRecord& menu) {
    for (unsigned index : {3u, 2u})
        if (static_cast<int>(index) < menu.ChildCount()) delete menu.RemoveChild(index);
    if (!fDocument) return;
    gxmState state;
    fDocument->GetGxmState(state);
    gxmState::Transition popups;
    if (state.GetTransition(popups) != 0) return;
    eMenuRecord items(menu);
    const char* const commands[2] = {"cmd_switch_1", "cmd_switch_2"};
    for (int popup = 0; popup < 2; ++popup) {
        zRecord chosen;
        if (popups.Popup_ItemSelectedInfo(popup, chosen) != 0) continue;
        items.Item_Add(eMenuRecord(chosen).Title(), false, commands[popup], nullptr, 2 + popup);
    }
}

// ---- The program display ------------------------------------------------------------------

int gxActions::SaveSnapshotOfStreamToFile(const char* path) {
    bMediaDisplay* display = fDisplay ? fDisplay : fBasket.MasterDisplay();
    bMediaTicker* ticker = display ? display->VideoTicker() : nullptr;
    return ticker ? ticker->SaveVideoSnapshot(path) : 0;
}

bool gxActions::IsAudioMutedToSpeaker() {
    bMediaDisplay* display = fDisplay ? fDisplay : fBasket.MasterDisplay();
    return display && display->IsAudioMutedToSpeaker();
}

void gxActions::SetAudioMutedToSpeaker(bool muted) {
    bMediaDisplay* display = fDisplay ? fDisplay : fBasket.MasterDisplay();
    if (display) display->SetAudioMutedToSpeaker(muted);
}
