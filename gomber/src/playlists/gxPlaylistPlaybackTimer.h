#pragma once

#include "moClockWatcher.h"

#include <mutex>

class gxBasket;
class gxPlaylistShot;

// Plays the playlists of the document layers 'mst0' to 'mst5', one slot
// each: on every tick of the master clock it checks whether the live member
// of a playing playlist has played its duration (less the transition) and,
// when it has, takes the next member live with the playlist's transition.
// Playlists that are due within one transition of each other go together.
//
// Every operation takes the timer's (recursive) lock; a tick holds it while
// it takes members live, so the lock comes before the live show's.
class Playlist_Playback_Timer : public moClockWatcher {
public:
    static constexpr int kSlotCount = 6;
    // Ticks a playlist may be off the program before its playback ends.
    static constexpr unsigned kMissedTicks = 34;

    explicit Playlist_Playback_Timer(gxBasket& basket);
    // Stops the watcher, leaves the master clock and frees the slots.
    ~Playlist_Playback_Timer() override;
    Playlist_Playback_Timer(const Playlist_Playback_Timer&) = delete;
    Playlist_Playback_Timer& operator=(const Playlist_Playback_Timer&) = delete;

    // Starts the watcher's thread and watches the media system's master clock.
    int _Start();
    // The playlist plays on its layer's slot, replacing another one: 0, or
    // -1 when it cannot be read, has no slot or already plays there.
    int SetPlaylist(int playlistAsset);
    // The playlist of the slot remembers where it was and leaves: 0 or -1.
    int RemovePlaylist(int index);
    int ResetTime(int index);
    bool HasPlaylistOnLayer(int index);
    int GetAssetIDOnLayer(int index);
    // Master clock time now minus the slot's start; 0 when not started or
    // the clock tells no time.
    long long GetPlayTimeForLayerIndex(unsigned index);
    int ReceiveTime(const mo_time_rec& tick) override;

    // Holds the timer's lock for its scope: a go that may start or leave a
    // playlist takes it before the live show's lock, in the order of a tick.
    class Hold {
    public:
        explicit Hold(Playlist_Playback_Timer& timer) : fTimer(timer) { fTimer.lock(); }
        ~Hold() { fTimer.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Playlist_Playback_Timer& fTimer;
    };

private:
    struct Slot {
        gxPlaylistShot* playlist = nullptr;
        long long start = 0;
        bool seenLive = false;
        unsigned misses = 0;
    };
    bool clock_now(long long* now);
    void lock();
    void unlock();

    gxBasket& fBasket;
    std::recursive_mutex fLock;
    Slot fSlots[kSlotCount];
    bool fWatching = false;
};
