// Deleting shots from a window of shots: playlists after a question, and the
// replay recordings that deleted shots leave behind.
#include "gxShotGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eDialog.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxShotChannels.h"
#include "gxShotUtils.h"
#include "moReplayManifest.h"
#include "zList.h"
#include "zRecord.h"
#include "zTrace.h"

#include <set>
#include <vector>

namespace {

// Removes the replay recordings' assets that no shot shows any more.
void remove_unshown_recordings(bAssetManager& assets, bTheaterShow& show,
                               const std::vector<int>& replayAssets) {
    std::set<int> shown;
    show.LockRead();
    bShot shot;
    for (int n = 0; show.ShotAt(n, shot) == 0; ++n)
        gxForEachShotChannel(shot, [&](bShot::Channel& channel) {
            shown.insert(channel.AssetID());
            return true;
        });
    show.UnlockRead();
    for (int asset : std::set<int>(replayAssets.begin(), replayAssets.end())) {
        zString url;
        if (shown.count(asset) || !bShotUtils::ReplayAsset(assets, asset, &url)) continue;
        // A recording still being made keeps its asset: the next replay shot is cut from it.
        moReplayManifest* manifest = moReplayManifest::GetManifest(url.Str());
        const bool recording = manifest->IsRecording();
        moReplayManifest::ReleaseManifest(manifest);
        // Its renderers hold the recording's first segment open; with no shot
        // left to show it, the asset goes so the clean-up can remove the files.
        if (!recording) assets.RemoveAsset(asset);
    }
}

} // namespace

int gxShotGlass::delete_shot(int assetID) {
    gxDocument* document = Basket().document;
    zRecord info;
    if (assetID == 0 || !document || document->AssetManager()->GetAssetInformation(assetID, info) != 0)
        return -1;
    if (bAssetAccessorRO(&info).IsPlaylistShot()) {
        // The operator chooses whether the playlist's shots go with it.
        eDialogOptions options(kDeletePlaylistAlert, "playlist_delete_playlist_warn",
                               "playlist_delete_all_shots_warn2", true);
        options.button1 = ePatois::Lookup("dialog_yes");
        options.button2 = ePatois::Lookup("dialog_no");
        options.box = ePatois::Lookup("playlist_delete_all_shots_warn1");
        WindowModalAlert(options);
        return 0;
    }
    bAssetManager& assets = *document->AssetManager();
    bTheaterShow& show = *document->LiveShow();
    // The recordings the shot shows, before it goes.
    zList<zString> recordings;
    std::vector<int> replayAssets;
    {
        bShot shot;
        show.LockRead();
        if (show.GetShotForID(bAssetAccessorRO(&info).ShotID(), shot) == 0)
            gxForEachShotChannel(shot, [&](bShot::Channel& channel) {
                zString url;
                if (bShotUtils::ReplayAsset(assets, channel.AssetID(), &url) && url.Length() > 0) {
                    recordings.Append(url);
                    replayAssets.push_back(channel.AssetID());
                }
                return true;
            });
        show.UnlockRead();
    }
    const int result = bShotUtils::DeleteShot(assets, show, assetID);
    if (result == 0) set_dirty();
    if (recordings.Count() == 0) return result;
    if (result == 0) remove_unshown_recordings(assets, show, replayAssets);

    gxActions* actions = Basket().Actions();
    zRecord settings;
    if (!actions || actions->GetReplaySettings(settings, true) != 0) return result;
    if (settings.AsBool("replay_prompt_delete_shot", true)) {
        delete fPendingReplayPaths;
        fPendingReplayPaths = new zList<zString>(recordings);
        eDialogOptions options(kDeleteReplayAlert, "replay_delete_shot_1", "replay_delete_shot_2", true);
        options.button1 = ePatois::Lookup("dialog_yes");
        options.button2 = ePatois::Lookup("dialog_no");
        WindowModalAlert(options);
    } else if (!settings.AsBool("replay_keep_record_on_delete_shot", false)) {
        remove_unused_replay_segments(recordings);
    }
    return result;
}

void gxShotGlass::remove_unused_replay_segments(const zList<zString>& paths) {
    gxActions* actions = Basket().Actions();
    const int started =
        actions ? actions->RemoveUnusedReplaySegmentsLater(paths, kReplayCleanUpDelayMicros) : -1;
    zTrace::Default()->TraceNote("replay clean-up of %u recordings: %d\n", paths.Count(), started);
}

void gxShotGlass::WindowModalAlert_Response(int what, int button, bool box) {
    // Told not to tell again, the blank shot's alert never comes back.
    if (static_cast<unsigned>(what) == kBlankAlert && box)
        if (gxAppFunctions* app = Basket().AppFunctions())
            app->SetDialogCheckbox(kBlankShotInfoPrefCheckbox, true);
    if (static_cast<unsigned>(what) == kDeletePlaylistAlert && button == 1 && fLastTouched >= 1) {
        gxDocument* document = Basket().document;
        gxActions* actions = Basket().Actions();
        if (document) {
            if (actions) actions->StopPlaylistPlaybackByAssetID(fLastTouched);
            gxShotUtils::DeletePlaylistShot(*document, actions, fLastTouched, box);
            set_dirty();
        }
    } else if (static_cast<unsigned>(what) == kDeleteReplayAlert) {
        zList<zString>* paths = fPendingReplayPaths;
        fPendingReplayPaths = nullptr;
        if (paths && button == 1) remove_unused_replay_segments(*paths);
        delete paths;
    }
    gxGlass::WindowModalAlert_Response(what, button, box);
}
