#include "gxPlaylistPlaybackTimer.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "gxShotUtils.h"
#include "moSystemClock.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

constexpr const char* kCut_timer = "-- CUT --";
constexpr int kPlayFlagResume_timer = 2;
// Ticks a live playlist goes unchecked between two looks at the program.
constexpr unsigned kTicksBetweenChecks_timer = 2;

} // namespace

Playlist_Playback_Timer::Playlist_Playback_Timer(gxBasket& basket) : fBasket(basket) {}

Playlist_Playback_Timer::~Playlist_Playback_Timer() {
    Stop();
    if (fWatching && fBasket.MediaSystem() && fBasket.MediaSystem()->MasterClock())
        fBasket.MediaSystem()->MasterClock()->RemoveWatcher(this);
    lock();
    for (int i = 0; i < kSlotCount; ++i)
        RemovePlaylist(i);
    unlock();
}

void Playlist_Playback_Timer::lock() {
    fLock.lock();
}

void Playlist_Playback_Timer::unlock() {
    fLock.unlock();
}

bool Playlist_Playback_Timer::clock_now(long long* now) {
    gxMediaSystem* media = fBasket.MediaSystem();
    moSystemClock* clock = media ? media->MasterClock() : nullptr;
    mo_time_rec tick{};
    if (!clock || clock->GetTime(tick) != 0) return false;
    *now = tick.media_time;
    return true;
}

int Playlist_Playback_Timer::_Start() {
    lock();
    const int result = Start(6, "playlist playback watcher", false);
    gxMediaSystem* media = fBasket.MediaSystem();
    if (!fWatching && media && media->MasterClock()) {
        media->MasterClock()->AddWatcher(this);
        fWatching = true;
    }
    unlock();
    return result;
}

int Playlist_Playback_Timer::SetPlaylist(int playlistAsset) {
    gxDocument* document = fBasket.document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    zRecord info;
    if (!assets || playlistAsset < 1 || assets->GetAssetInformation(playlistAsset, info) != 0) return -1;
    int index = -1;
    gxDocument::LayerGetIndex(gxDocument::TheaterLayerToDocLayer(bAssetAccessorRO(&info).CreatedForLayer()), &index);
    if (index < 0 || index >= kSlotCount) return -1;
    lock();
    Slot& slot = fSlots[index];
    if (slot.playlist && slot.playlist->AssetID() == playlistAsset) {
        unlock();
        return -1;
    }
    if (slot.playlist) RemovePlaylist(index);
    slot.playlist = new gxPlaylistShot(*document, fBasket.Actions(), playlistAsset);
    slot.start = 0;
    slot.seenLive = false;
    slot.misses = 0;
    if (slot.playlist->IsRememberingPlaybackPosition()) {
        // The live member goes on where it stopped.
        const long long position = static_cast<long long>(slot.playlist->GetLastPlaybackPosition());
        long long now = 0;
        slot.start = clock_now(&now) ? now - position : position;
    }
    unlock();
    return 0;
}

int Playlist_Playback_Timer::RemovePlaylist(int index) {
    if (index < 0 || index >= kSlotCount) return -1;
    lock();
    Slot& slot = fSlots[index];
    if (!slot.playlist) {
        unlock();
        return -1;
    }
    gxDocument& document = slot.playlist->Document();
    zString transition;
    document.GetTransition(transition, kCut_timer);
    const long long overlap = std::strcmp(transition.Str(), kCut_timer) != 0
                                  ? document.GetDurationMicro(gxDocument::DefaultDuration())
                                  : 0;
    const long long played = GetPlayTimeForLayerIndex(static_cast<unsigned>(index));
    slot.playlist->SetLastPlaybackPosition(static_cast<unsigned long long>(overlap + played));
    if (slot.playlist->IsRememberingPlaybackPosition()) {
        bShot shot;
        zRecord info;
        const int active = slot.playlist->GetActiveAsset();
        if (document.LiveShow() && document.AssetManager() &&
            document.AssetManager()->GetAssetInformation(active, info) == 0 &&
            document.LiveShow()->GetShotForID(bAssetAccessorRO(&info).ShotID(), shot) == 0)
            bShotUtils::EnablePlayFlagForShot(*document.AssetManager(), shot, kPlayFlagResume_timer);
    }
    delete slot.playlist;
    slot = Slot();
    unlock();
    return 0;
}

int Playlist_Playback_Timer::ResetTime(int index) {
    if (index < 0 || index >= kSlotCount) return -1;
    lock();
    fSlots[index].start = 0;
    unlock();
    return 0;
}

bool Playlist_Playback_Timer::HasPlaylistOnLayer(int index) {
    if (index < 0 || index >= kSlotCount) return false;
    lock();
    const bool has = fSlots[index].playlist != nullptr;
    unlock();
    return has;
}

int Playlist_Playback_Timer::GetAssetIDOnLayer(int index) {
    if (index < 0 || index >= kSlotCount) return 0;
    lock();
    const int asset = fSlots[index].playlist ? fSlots[index].playlist->AssetID() : 0;
    unlock();
    return asset;
}

long long Playlist_Playback_Timer::GetPlayTimeForLayerIndex(unsigned index) {
    if (index >= static_cast<unsigned>(kSlotCount)) return 0;
    lock();
    const Slot& slot = fSlots[index];
    long long now = 0;
    const long long played = slot.playlist && slot.start != 0 && clock_now(&now) ? now - slot.start : 0;
    unlock();
    return played;
}

int Playlist_Playback_Timer::ReceiveTime(const mo_time_rec& tick) {
    gxDocument* document = fBasket.document;
    gxActions* actions = fBasket.Actions();
    if (!document || !actions) return 0;
    bAssetManager* assets = document->AssetManager();
    bTheaterShow* show = document->LiveShow();
    const long long now = tick.media_time;

    lock();
    int next[kSlotCount] = {0, 0, 0, 0, 0, 0};
    bool transitionChosen = false;
    bool memberChosen = false;
    int transitionAsset = 0;
    long long transitionLength = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = fSlots[i];
        if (!slot.playlist) continue;
        if (!slot.seenLive) {
            slot.seenLive = slot.playlist->IsPlaylistLive();
            slot.misses = 0;
        } else if (slot.start > 0) {
            if (slot.misses <= kTicksBetweenChecks_timer) {
                ++slot.misses;
            } else if (slot.playlist->IsPlaylistLive()) {
                slot.misses = 0;
            } else if (slot.misses < kMissedTicks) {
                ++slot.misses;
                continue;
            } else {
                RemovePlaylist(i);
                continue;
            }
        }
        if (slot.start == 0) slot.start = now;
        const int active = slot.playlist->GetActiveAsset();
        const long long duration = gxShotUtils::GetDuration(active, *document, actions, false);
        if (duration == -1) continue;
        if (!transitionChosen) {
            zString uniqueID;
            slot.playlist->GetPlaylistGlobalTransitionUID(uniqueID);
            if (*uniqueID.Str()) {
                transitionAsset = assets ? assets->FindAssetForUniqueID(uniqueID.Str()) : 0;
                transitionLength =
                    std::strcmp(uniqueID.Str(), kCut_timer) == 0 ? 0 : slot.playlist->GetTransitionDuration();
                transitionChosen = true;
            }
        }
        if (now - slot.start < duration - transitionLength) {
            // The next playlist that is due chooses the transition again.
            if (!memberChosen) transitionChosen = false;
            continue;
        }
        if (show && show->IsTransitioningBetweenShots(slot.playlist->GetMasterLayer())) {
            unlock();
            return 0;
        }
        const int following = slot.playlist->GetNextAsset(active);
        if (following != active) {
            if (following < 1) {
                slot.playlist->PerformTransitionAction();
            } else {
                next[i] = following;
                memberChosen = true;
            }
        }
        slot.start = 0;
    }
    if (memberChosen) {
        // Playlists due within one more transition go along.
        for (int j = 0; j < kSlotCount; ++j) {
            Slot& slot = fSlots[j];
            if (next[j] != 0 || !slot.playlist || slot.start <= 0) continue;
            const int active = slot.playlist->GetActiveAsset();
            const long long duration = gxShotUtils::GetDuration(active, *document, actions, false);
            if (duration <= 0 || now + transitionLength - slot.start < duration - transitionLength) continue;
            const int following = slot.playlist->GetNextAsset(active);
            if (following < 1 || following == active) continue;
            next[j] = following;
            slot.start = 0;
        }
        actions->GoLiveShot(next, transitionAsset, transitionLength);
    }
    unlock();
    return 0;
}
