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
#include "zList.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include "ePatois.h"
#include "zString.h"

namespace {

constexpr long long kQueueRefresh = 1000000; // microseconds
constexpr long long kCountdownRefresh = 500; // milliseconds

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
    // 9. The next social post of the rotation.
    pushSocialPostToTitleShotPeriodically(now);
    // 10. The Riverlet session's refresh.
    riverlet_tick(now);
}

void gxmWindowGlass::updateCountdownClock() {
    checkShotChanged();
    gxDocument* d = doc();
    gxMediaSystem* media = Basket().MediaSystem();
    if (fCountdown.asset <= 0 || !d || !media) return;
    zString text;
    if (fCountdown.mode == 0) gxShotUtils::GetRemainingTimeString(fCountdown.asset, *d, *media, text);
    LockWrite();
    if (eView* shot = ViewFindByName("gxm_countdown_clock_shot")) shot->SetCString(kTitle, "        ");
    if (eView* bar = ViewFindByName("gxm_countdown_clock_bar"))
        bar->SetCString(kTitle, fCountdown.mode == 1 ? "|" : " ");
    if (fCountdownClock) DataToScreen_Title(fCountdownClock, text.Str());
    UnlockWrite();
}

void gxmWindowGlass::checkShotChanged() {
    gxDocument* d = doc();
    if (!d || !d->AssetManager()) return;
    bAssetManager& assets = *d->AssetManager();
    zList<int> found;
    gxShotUtils::GetCountdownAssetsFromLiveShot(found, *d, Basket().Actions());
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

    // The shot to follow: the live shot of the tracked layer, else the first counted asset's.
    int followed = current.empty() ? 0 : current.front();
    if (fCountdown.layer != 0 && d->LiveShow()) {
        const int shot = d->LiveShow()->OriginalShotIDOnLayer(fCountdown.layer);
        int asset = 0;
        followed = shot && assets.AssetIDForShotID(shot, &asset) == 0 ? asset : 0;
    }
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
            if (fCountdown.mode == 0 &&
                std::find(current.begin(), current.end(), fCountdown.asset) == current.end())
                fCountdown.asset = current.front();
        } else if (followed == fSavedCountdown.shot && followed != 0) {
            std::swap(fCountdown, fSavedCountdown);
            fCountdown.shot = followed;
            fCountdown.layer = created_for(followed);
        } else {
            zRecord info;
            if (assets.GetAssetInformation(followed, info) == 0) {
                // Playlist shots count with the playlists; any other shot counts its first media.
                fSavedCountdown = fCountdown;
                fCountdown.shot = followed;
                fCountdown.layer = created_for(followed);
                fCountdown.asset = current.front();
                fCountdown.mode = 0;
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
    if (strcasecmp(name, "gxm_countdown_clock") == 0 && fCountdown.mode == 0) {
        gxDocument* d = doc();
        zRecord info;
        if (!d || !d->AssetManager() || d->AssetManager()->GetAssetInformation(fCountdown.asset, info) != 0)
            return false;
        text = bAssetAccessorRO(&info).Name();
        return true;
    }
    // Playlist counts give their tooltips with the playlists.
    return false;
}
