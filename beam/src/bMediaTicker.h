#pragma once

#include "moClockWatcher.h"

#include <atomic>

class roOutputConsumer;
class roOutputDevice;
class roRenderSession;
class zCritical;

// Ties one render session, one output device and one clock together: at each
// tick it renders the session into the device, presents the device and hands
// the result to the attached output consumer. The lock is held for a whole
// pass and by everything that changes the device's visibility, size or
// consumer, so those never land in the middle of a pass.
class bMediaTicker : public moClockWatcher {
public:
    // Ticker flag: render at high quality.
    static constexpr int kHighQuality = 0x80;
    // SetFlags bit that stands for kHighQuality.
    static constexpr int kFlagHighQuality = 4;

    bMediaTicker(roRenderSession* session, roOutputDevice* device, moClock* clock, const char* name);
    ~bMediaTicker() override;
    bMediaTicker(const bMediaTicker&) = delete;
    bMediaTicker& operator=(const bMediaTicker&) = delete;

    int Main(int argc, char const** argv) override;
    // Shows the device, then starts the watcher thread.
    int Start(char priority, const char* name, bool multipleTick) override;
    int ReceiveTime(const mo_time_rec& tick) override;
    // 30 ticks a second.
    int GetDesiredTickRate(int* rate) override;

    // Renders once with this tick, without moving the session's time.
    void RenderTick(const mo_time_rec& tick);
    // Null detaches; base time -1: the first tick read back sets it.
    void SetUsingConsumer(roOutputConsumer* consumer, long long baseTime);
    void SetFlags(int set, int clear);
    void SetPlayingEvent(int event) { fPlayingEvent = event; }
    // A ticker of sound renders and presents the ticks its clock dropped while
    // a pass ran late (up to kMostMissedTicks, at the times they had), so the
    // sound it hands on and plays has no hole and stays in step with the
    // pictures of the same times.
    static constexpr long long kMostMissedTicks = 30;
    void SetRendersMissedTicks(bool renders) { fRendersMissed = renders; }
    moClock* Clock() const { return fClock; }
    void ShowDeviceOutput();
    void HideDeviceOutput();
    void SetDeviceOutputMuted(bool muted);
    bool IsDeviceOutputMuted();
    void ChangeViewDimensions(int width, int height);
    void ClearAndPresentDisplay();
    void SetSyncToVBL(bool sync);
    // -1 when the device cannot save snapshots.
    int SaveVideoSnapshot(const char* path);

    const char* Name() const { return fName; }
    int TickerFlags() const { return fFlags; }
    roRenderSession* Session() const { return fSession; }

private:
    void render_once(const mo_time_rec& tick, int renderFlags, int playingEvent);

    roRenderSession* fSession;
    roOutputDevice* fDevice;
    moClock* fClock;
    const char* fName;
    zCritical* fLock;
    roOutputConsumer* fConsumer = nullptr;
    long long fConsumerBase = -1;
    bool fDeviceStarted = false;
    bool fMuted = false;
    // The clock thread's only: the last tick received.
    bool fRendersMissed = false;
    long long fLastTick = -1;
    long long fLastMediaTime = 0;
    // Changed from other threads between passes.
    std::atomic<int> fPlayingEvent{0};
    std::atomic<int> fFlags{0};
};
