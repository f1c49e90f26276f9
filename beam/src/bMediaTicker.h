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
    void SetPlayingEvent(int event) { m_playingEvent = event; }
    // A ticker of sound renders and presents the ticks its clock dropped while
    // a pass ran late (up to kMostMissedTicks, at the times they had), so the
    // sound it hands on and plays has no hole and stays in step with the
    // pictures of the same times.
    static constexpr long long kMostMissedTicks = 30;
    void SetRendersMissedTicks(bool renders) { m_rendersMissed = renders; }
    moClock* Clock() const { return m_clock; }
    void ShowDeviceOutput();
    void HideDeviceOutput();
    void SetDeviceOutputMuted(bool muted);
    bool IsDeviceOutputMuted();
    void ChangeViewDimensions(int width, int height);
    void ClearAndPresentDisplay();
    void SetSyncToVBL(bool sync);
    // -1 when the device cannot save snapshots.
    int SaveVideoSnapshot(const char* path);

    const char* Name() const { return m_name; }
    int TickerFlags() const { return m_flags; }
    roRenderSession* Session() const { return m_session; }

private:
    void render_once(const mo_time_rec& tick, int renderFlags, int playingEvent);

    roRenderSession* m_session;
    roOutputDevice* m_device;
    moClock* m_clock;
    const char* m_name;
    zCritical* m_lock;
    roOutputConsumer* m_consumer = nullptr;
    long long m_consumerBase = -1;
    bool m_deviceStarted = false;
    bool m_muted = false;
    // The clock thread's only: the last tick received.
    bool m_rendersMissed = false;
    long long m_lastTick = -1;
    long long m_lastMediaTime = 0;
    // Changed from other threads between passes.
    std::atomic<int> m_playingEvent{0};
    std::atomic<int> m_flags{0};
};
