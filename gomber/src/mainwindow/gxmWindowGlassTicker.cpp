// The main window's ticker: the advert button, the unlinked-asset check, the
// queue meter, the level meters, pending icons and the countdown clock that
// follows the live shot.
#include "gxmWindowGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAudioMeterUpdater.h"
#include "bMediaIcons.h"
#include "bTheaterShow.h"
#include "eView.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxShotUtils.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterTimings.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "gxActions.h"
#include "gxPlaylistShot.h"
#include "moSystemClock.h"
#include "moUtils.h"
#include "zList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include "ePatois.h"
#include "zString.h"

namespace {

constexpr long long kQueueRefresh = 1000000; // microseconds
constexpr long long kCountdownRefresh = 500; // milliseconds
constexpr long long kReplayCheck = 1000;     // milliseconds

} // namespace

void gxmWindowGlass::Ticker_Tick(long long now) {
    // 1. The advert button comes back once its second is over.
    if (fAdvertDeadline < now) {
        fAdvertDeadline = 0;
        LockWrite();
        if (int id = ViewIDByName("insert_advert_button")) DataToScreen_Ghost(id, false);
        UnlockWrite();
    }
    // 2. The unlinked-asset check, some ticks after the window showed.
    if (fAssetCheckCountdown > 0) {
        --fAssetCheckCountdown;
    } else if (fAssetCheckCountdown == 0) {
        fAssetCheckCountdown = -1;
        gxDocument* d = doc();
        bAssetManager* assets = d ? d->AssetManager() : nullptr;
        bool unlinked = false;
        for (int i = 0; assets && i < assets->CountAssets(0) && !unlinked; ++i) {
            zRecord info;
            if (assets->GetAssetInformation(assets->AssetAt(i, 0), info) == 0)
                unlinked = bAssetAccessorRO(&info).IsUnLinked();
        }
        if (unlinked) show_asset_mgr(1);
    }
    // 3, 4.
    if (hasQueueMeter() && fQueueMeterRefresh + kQueueRefresh < now * 1000) updateQueueMeter();
    fMasterMeters->UpdateMeters();
    fPreviewMeters->UpdateMeters();
    // 5, 6.
    output_controls_tick();
    // 7.
    if (bMediaIcons* icons = Basket().MediaIcons()) icons->TicklePendingIcons();
    // 8.
    if (now - fCountdownRefresh >= kCountdownRefresh) {
        fCountdownRefresh = now;
        updateCountdownClock();
    }
    // 9. Replays that played out give their layer to its blank shot.
    if (now - fReplayCheck > kReplayCheck) {
        fReplayCheck = now;
        replay_go_blankshot_if_finished();
    }
    // 10. The next social post of the rotation.
    pushSocialPostToTitleShotPeriodically(now);
    // 11. The Riverlet session's refresh.
    riverlet_tick(now);
}

namespace {

// The show layers whose live shots the countdown follows, in the order it looks at them.
constexpr int kCountdownLayers[] = {kBeMasterLayerOverlay,  kBeMasterLayerNormal,
                                    kBeMasterLayerUnderlay, kBeMasterLayerAudio,
                                    kBeMasterLayerTitle,    kBeMasterLayerLiveAudioSources};

void countdown_time(long long microseconds, zString& out) {
    moUtils::ConvertTime(microseconds, out, kTimeHoursMinutesSeconds, nullptr, true);
}

// The asset of the shot live on the show layer; 0 without one.
int countdown_live_asset(bTheaterShow* show, int layer) {
    bShot live;
    return show && show->GetLiveShot(live, layer) == 0 ? live.AssetID() : 0;
}

std::string countdown_localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

// "name - what" as the popup and the tooltips show a playlist's count.
std::string countdown_name_and(const char* name, const char* key) {
    return std::string(name ? name : "") + " - " + countdown_localised(key);
}

} // namespace

void gxmWindowGlass::updateCountdownClock() {
    gxDocument* d = doc();
    gxMediaSystem* media = Basket().MediaSystem();
    gxActions* actions = Basket().Actions();
    // A playlist's count can move on to another asset, and the refresh then starts again: from mode
    // 3 to the next live source or to mode 1, from mode 1 to nothing. Three passes reach the end.
    for (int pass = 0; pass < 4; ++pass) {
        checkShotChanged();
        if (fCountdown.asset <= 0 || !d || !media) return;
        LockWrite();
        if (eView* shot = ViewFindByName("gxm_countdown_clock_shot")) shot->SetCString(kTitle, "        ");
        if (eView* bar = ViewFindByName("gxm_countdown_clock_bar"))
            bar->SetCString(kTitle, fCountdown.mode == 1 ? "|" : " ");
        UnlockWrite();
        zString text;
        zString shotText;
        bool shotClock = false;
        bool again = false;
        if (fCountdown.mode == 3) {
            std::unique_ptr<gxPlaylistShot> playlist(
                gxPlaylistShot::GetPlaylistWithAssetID(*d, actions, fCountdown.asset));
            long long played = 0;
            if (playlist && actions &&
                actions->GetCurrentPlaylistShotPlaybackTime(
                    gxDocument::TheaterLayerToDocLayer(playlist->GetMasterLayer()), &played) == 0) {
                const int active = playlist->GetActiveAsset();
                if (fCountdown.asset == active || fCountingActiveAsset) {
                    fCountingActiveAsset = true;
                    const long long duration = gxShotUtils::GetDuration(fCountdown.asset, *d, actions, false);
                    if (duration == -1) {
                        text = "--:--:--:";
                    } else if (fCountdown.asset == active) {
                        countdown_time(duration - played, text);
                    } else {
                        // The counted shot has played: count to the next live source, else to the end.
                        fCountingActiveAsset = false;
                        const int next = playlist->GetNextLiveSourceShot(fCountdown.asset);
                        if (next != 0) {
                            fCountdown.asset = next;
                        } else {
                            fCountdown.asset = playlist->AssetID();
                            fCountdown.mode = 1;
                        }
                        again = true;
                    }
                } else {
                    long long start = 0;
                    if (playlist->GetTimeForAssetID(fCountdown.asset, &start) == 0)
                        countdown_time(start - played - playlist->GetTimeForActiveAsset(), text);
                }
            }
        } else if (fCountdown.mode == 1) {
            gxPlaylistShot playlist(*d, actions, fCountdown.asset);
            long long played = 0;
            if (playlist.IsValidPlaylist() && playlist.IsPlaylistLive()) {
                if (actions &&
                    actions->GetCurrentPlaylistShotPlaybackTime(
                        gxDocument::TheaterLayerToDocLayer(playlist.GetMasterLayer()), &played) == 0) {
                    // Any member of unknown length leaves the whole length unknown.
                    const long long duration = playlist.GetPlaylistDuration();
                    if (duration < 0) {
                        text = "--:--:--:";
                    } else {
                        const long long at = playlist.GetTimeForActiveAsset();
                        countdown_time(at + played < 0 ? at : duration - at - played, text);
                    }
                    const long long own =
                        gxShotUtils::GetDuration(playlist.GetActiveAsset(), *d, actions, false);
                    if (own == -1)
                        shotText = "--:--:--:";
                    else
                        countdown_time(own - played - playlist.GetTransitionDuration(), shotText);
                    shotClock = true;
                }
            } else {
                fCountdown.asset = 0;
                again = true;
            }
        } else if (fCountdown.mode == 0) {
            gxShotUtils::GetRemainingTimeString(fCountdown.asset, *d, *media, text);
        }
        if (again) continue;
        LockWrite();
        if (shotClock && fCountdownShotClock) DataToScreen_Title(fCountdownShotClock, shotText.Str());
        if (fCountdownClock) DataToScreen_Title(fCountdownClock, text.Str());
        UnlockWrite();
        return;
    }
}

void gxmWindowGlass::checkShotChanged() {
    gxDocument* d = doc();
    if (!d || !d->AssetManager()) return;
    bAssetManager& assets = *d->AssetManager();
    gxActions* actions = Basket().Actions();
    bTheaterShow* show = d->LiveShow();
    zList<int> found;
    gxShotUtils::GetCountdownAssetsFromLiveShot(found, *d, actions);
    std::vector<int> current;
    for (auto* e = found.Head(); e; e = e->Next())
        current.push_back(e->Value());
    if (current.empty() && fCountdownAssets.empty()) return;
    bool changed = current.size() != fCountdownAssets.size();
    for (int asset : current)
        if (std::find(fCountdownAssets.begin(), fCountdownAssets.end(), asset) == fCountdownAssets.end())
            changed = true;
    zRecord counted;
    if (!changed && assets.GetAssetInformation(fCountdown.asset, counted) != 0) changed = true;
    if (!changed) return;

    // The shot to follow: the live shot of the tracked layer; else the first live playlist
    // member of the layers; else the first counted asset. A member stands for its playlist.
    int followed = 0;
    if (fCountdown.layer != 0) {
        const int shot = show ? show->OriginalShotIDOnLayer(fCountdown.layer) : 0;
        int asset = 0;
        followed = shot && assets.AssetIDForShotID(shot, &asset) == 0 ? asset : 0;
    } else {
        for (int layer : kCountdownLayers) {
            const int asset = countdown_live_asset(show, layer);
            std::unique_ptr<gxPlaylistShot> playlist(
                asset > 0 ? gxPlaylistShot::GetPlaylistWithAssetID(*d, actions, asset) : nullptr);
            if (playlist) {
                followed = asset;
                break;
            }
        }
        if (followed == 0) followed = current.empty() ? 0 : current.front();
    }
    if (std::unique_ptr<gxPlaylistShot> playlist{
            followed > 0 ? gxPlaylistShot::GetPlaylistWithAssetID(*d, actions, followed) : nullptr})
        followed = playlist->AssetID();
    const bool differs = followed != fCountdown.shot;
    fCountdownAssets = current;

    auto created_for = [&](int asset) {
        zRecord info;
        if (assets.GetAssetInformation(asset, info) != 0) return 0;
        const int layer = bAssetAccessorRO(&info).CreatedForLayer();
        return layer < 0 ? 0 : layer;
    };
    LockWrite();
    if (eView* view = fCountdownView ? ViewByID(fCountdownView) : nullptr) {
        view->SetVisibility(!current.empty());
        if (!current.empty())
            if (fCountdownClock) DataToScreen_Title(fCountdownClock, "--:--:--");
        view->ForceReLayout(0, 0);
    }
    UnlockWrite();
    if (!current.empty()) {
        if (!differs) {
            if (fCountdown.mode == 3) {
                // The playlist moved on: count its active shot when it shows a live source,
                // else the next one that does, else the time to its end.
                gxPlaylistShot playlist(*d, actions, fCountdown.shot);
                if (playlist.IsValidPlaylist()) {
                    const int active = playlist.GetActiveAsset();
                    if (playlist.ActiveAssetContainsLiveSource()) {
                        fCountdown.asset = active;
                    } else {
                        fCountingActiveAsset = false;
                        const int next = playlist.GetNextLiveSourceShot(active);
                        if (next != 0) {
                            fCountdown.asset = next;
                        } else {
                            fCountdown.asset = playlist.AssetID();
                            fCountdown.mode = 1;
                        }
                    }
                }
            } else if (fCountdown.mode == 0 &&
                       std::find(current.begin(), current.end(), fCountdown.asset) == current.end()) {
                fCountdown.asset = current.front();
            }
        } else if (followed == fSavedCountdown.shot) {
            // Back to the previous shot: its count comes back.
            std::swap(fCountdown, fSavedCountdown);
            fCountdown.shot = followed;
            fCountdown.layer = created_for(followed);
        } else {
            zRecord info;
            if (assets.GetAssetInformation(followed, info) == 0) {
                fSavedCountdown = fCountdown;
                fCountdown.shot = followed;
                if (bAssetAccessorRO(&info).IsPlaylistShot()) {
                    gxPlaylistShot playlist(*d, actions, followed);
                    const int layer = playlist.GetMasterLayer();
                    fCountdown.layer = layer < 0 ? 0 : layer;
                    const int first = playlist.GetNextLiveSourceShot(0);
                    if (first < 1 || first == playlist.GetActiveAsset()) {
                        fCountdown.asset = followed;
                        fCountdown.mode = 1;
                    } else {
                        fCountdown.asset = first;
                        fCountdown.mode = 3;
                        fCountingActiveAsset = false;
                    }
                } else {
                    fCountdown.layer = created_for(followed);
                    fCountdown.asset = current.front();
                    fCountdown.mode = 0;
                }
            }
        }
    } else if (differs) {
        fSavedCountdown = fCountdown;
        fCountdown = Countdown();
        fCountdown.shot = followed;
    } else if (fCountdown.mode == 0) {
        fCountdown.asset = 0;
        fCountdown.layer = 0;
    }
}

void gxmWindowGlass::BuildCountdownMenu(zRecord& menu) {
    menu.RemoveAndDeleteAllChildren();
    gxDocument* d = doc();
    if (!d || !d->AssetManager()) return;
    bAssetManager& assets = *d->AssetManager();
    gxActions* actions = Basket().Actions();
    eMenuRecord items(menu);
    char command[96];
    for (int asset : fCountdownAssets) {
        if (!gxShotUtils::IsValidCountDownAsset(asset, assets)) continue;
        zRecord info;
        if (assets.GetAssetInformation(asset, info) != 0) continue;
        std::snprintf(command, sizeof command, "cmd_switch_asset_%d", asset);
        items.Item_Add(bAssetAccessorRO(&info).Name(), fCountdown.mode == 0 && fCountdown.asset == asset,
                       command, nullptr);
    }
    for (int layer : kCountdownLayers) {
        if (!actions ||
            !actions->GetLayerVisiblity(gxDocument::TheaterLayerToDocLayer(layer), gxActions::kViewLive))
            continue;
        const int live = countdown_live_asset(d->LiveShow(), layer);
        std::unique_ptr<gxPlaylistShot> playlist(
            live > 0 ? gxPlaylistShot::GetPlaylistWithAssetID(*d, actions, live) : nullptr);
        if (!playlist || playlist->GetMasterLayer() != layer) continue;
        zString name;
        playlist->GetPrettyName(&name);
        std::snprintf(command, sizeof command, "cmd_switch_asset_playlist_time_%d", playlist->AssetID());
        items.Item_Add(countdown_name_and(name.Str(), "playlist_complete").c_str(), fCountdown.mode == 1,
                       command, nullptr);
        const int next = playlist->GetNextLiveSourceShot(live);
        zRecord info;
        if (next > 0 && assets.GetAssetInformation(next, info) == 0) {
            std::snprintf(command, sizeof command, "cmd_switch_asset_playlist_live_%d", next);
            items.Item_Add(countdown_name_and(name.Str(), "p_live_text").c_str(), fCountdown.mode == 3,
                           command, nullptr);
        }
    }
}

void gxmWindowGlass::handle_CountdownPopup() {
    zRecord menu;
    BuildCountdownMenu(menu);
    LockWrite();
    if (eView* view = ViewFindByName("gxm_countdown_popup")) {
        void* xi = nullptr;
        if (view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
            auto* popup = static_cast<ePopup_XI*>(xi);
            view->SetInt32(kSelection, -1);
            popup->SetItems(menu);
            popup->PopupNow();
            popup->SetItems(zRecord());
            popup->Release();
        }
    }
    UnlockWrite();
}

void gxmWindowGlass::replay_go_blankshot_if_finished() {
    gxDocument* d = doc();
    gxMediaSystem* media = Basket().MediaSystem();
    gxActions* actions = Basket().Actions();
    bTheaterShow* show = d ? d->LiveShow() : nullptr;
    if (!show || !d->AssetManager() || !media || !actions) return;
    bAssetManager& assets = *d->AssetManager();
    // The live audio sources' layer ('mst5') never plays replays.
    for (gx_master_layer layer : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                                  kgxMasterLayerUnderlay, kgxMasterLayerAudio}) {
        const int showLayer = gxDocument::DocLayerToTheaterLayer(layer);
        bShot live;
        if (show->GetLiveShot(live, showLayer) != 0) continue;
        zRecord info;
        if (assets.GetAssetInformation(live.AssetID(), info) != 0 ||
            bAssetAccessorRO(&info).IsShotInPlaylist())
            continue;
        bTheaterTimings timings(*show, media->MasterClock(), 6);
        bool finished = false;
        for (int l = 0; l < live.LayerCount() && !finished; ++l) {
            bShot::Layer shotLayer;
            if (live.LayerByIndex(shotLayer, l) != 0) continue;
            for (int c = 0; c < shotLayer.ChannelCount() && !finished; ++c) {
                bShot::Channel channel;
                if (shotLayer.IterateChannel(channel, c) != 0) continue;
                if (!bShotUtils::ReplayAsset(assets, channel.AssetID(), nullptr) ||
                    timings.GetRemainingTime(channel) >= 1)
                    continue;
                finished = true;
                const int blank = assets.FindBlankShotForMasterLayer(static_cast<be_master_layer>(showLayer));
                int index = -1;
                if (blank == 0 || gxDocument::LayerGetIndex(layer, &index) != 0 || index < 0 || index > 5)
                    continue;
                d->SetLastClickedShot(blank);
                d->SetShotOnLayer(layer, blank);
                int shots[6] = {0, 0, 0, 0, 0, 0};
                shots[index] = blank;
                actions->GoLiveShot(shots, 0, -1);
            }
        }
    }
}

bool gxmWindowGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&) {
    const char* name = view.Name();
    if (!name) return false;
    if (std::strcmp(name, "trans_pop_0") == 0 || std::strcmp(name, "trans_pop_1") == 0) {
        if (!view.ExistsID(kTitle)) return false;
        const char* title = ePatois::Lookup(view.AsCString(kTitle, ""));
        text =
            LocalisedWith("tip_trans_popup_s", title && *title ? title : view.AsCString(kTitle, "")).c_str();
        return true;
    }
    if (std::strcmp(name, "create_replay_shot") == 0) {
        const char* tip = ePatois::Lookup("menu_CreateReplayShot");
        text = tip && *tip ? tip : "menu_CreateReplayShot";
        return true;
    }
    if (strcasecmp(name, "gxm_countdown_clock") == 0) {
        const int mode = fCountdown.mode;
        if (mode != 0 && mode != 1 && mode != 3) return false;
        gxDocument* d = doc();
        zRecord info;
        const int asset = mode == 0 ? fCountdown.asset : fCountdown.shot;
        if (!d || !d->AssetManager() || d->AssetManager()->GetAssetInformation(asset, info) != 0)
            return false;
        const char* counted = bAssetAccessorRO(&info).Name();
        text = mode == 0
                   ? counted
                   : countdown_name_and(counted, mode == 1 ? "playlist_complete" : "p_live_text").c_str();
        return true;
    }
    return false;
}
