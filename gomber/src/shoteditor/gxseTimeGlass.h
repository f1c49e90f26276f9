#pragma once

#include "gxseShotGlass.h"

#include <mutex>

class bAudioMeterUpdater;
class bDecibelConverter;
class bMediaTicker;
class ewAudioMeter_XI;
class gxseTimeWatcher;
class roOutputDevice;
class roRenderSession;
class zString;

// The time tab: playback of the media in channel A of the selected layer on
// the preview clock (transport, in and out points, what happens at the end,
// auto-play, speed, locked to live) and the channel's volume and mute. While
// locked to live its edits reach the live copy of the shot at once. While
// it plays, the shot's sound is rendered on a device of its own; the
// speaker button sends that sound, instead of the programme's, to the
// speakers, and the stereo level meters follow it.
class gxseTimeGlass : public gxseShotGlass {
public:
    // Play flags of a render info.
    static constexpr int kRemaining = 2, kAutoPlay = 4, kLockedToLive = 8, kDefaultPlayFlags = 6;
    // Transport step flags.
    static constexpr int kSeekPreview = 2, kSeekLive = 4, kMoveSlider = 8, kNoAudio = 16, kNoVideo = 32,
                         kForce = 64;

    explicit gxseTimeGlass(gxseInstanceData& data);
    ~gxseTimeGlass() override;

    void WindowShown(bool shown) override;
    void Activate(bool active) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& where) override;
    void DataToScreen() override;
    void ScreenToData() override;
    // While the shot plays, the meters show its sound; otherwise they rest.
    void Ticker_Tick(long long now) override;

    // The popups' entries and the values they stand for.
    static int StoredAction(int index);
    static int ActionIndex(int defaultAction);
    static float SpeedForIndex(int index);
    static int SpeedIndex(float speed);
    // The out point's time from the stored media_out.
    static long long OutTime(long long mediaOut, long long duration);

    long long Duration() const { return fDuration; }
    bool Playing() const { return fPlaying; }
    bool LockedToLive() const { return fLockedToLive; }
    // The in and out times of channel A; -1 without a channel or render info.
    long long InTime();
    long long OutTime();

    // A clock time from the watcher (on the main thread).
    void UpdateTime(unsigned clock, long long time);
    gxseTimeWatcher* Watcher() const { return fWatcher; }

    // The shot's sound while it is monitored (null otherwise).
    bMediaTicker* ShotAudio() const { return fShotTicker; }
    roOutputDevice* ShotAudioDevice() const { return fShotDevice; }
    bool MonitoringByVisibility() const { return fByVisibility; }
    bool MetersTicking() const { return fMetersTicking; }

    // View messages.
    void TransportMessage(unsigned what);
    void VisibilityChanged();
    void LockedToLiveChanged();
    void FlagChanged();
    void SpeedChanged();
    void VolumeMessage(unsigned what);

private:
    void update_transport(float x, int flags);
    void start_playing(int flags);
    void stop_playing(int flags);
    void go_to(float x);
    void set_point(bool in);
    float slider_position();
    bool speaker_on();
    bool live_audio_device();
    void create_shot_audio(int channelEvent);
    void delete_shot_audio();
    void show_program_audio();
    void connect_meters();
    void reset_meter_views();

    int fTransport = 0, fInText = 0, fOutText = 0, fAutoPlay = 0, fRemaining = 0, fLocked = 0, fAction = 0,
        fSpeed = 0, fVolume = 0, fMute = 0;
    long long fDuration = 0;
    bool fPlaying = false;
    bool fHasAudio = false;
    bool fControlsShown = true;
    bool fLockedToLive = false;
    int fLiveChannel = 0;
    bDecibelConverter* fDecibels;
    gxseTimeWatcher* fWatcher = nullptr;
    std::recursive_mutex fWatcherLock;
    unsigned fMasterClock = 0, fPreviewClock = 0;
    bShot::RenderInfo fFollowed;
    bool fFollowedLive = false;
    // The shot's sound: device, session and ticker exist together.
    roOutputDevice* fShotDevice = nullptr; // one reference
    roRenderSession* fShotSession = nullptr;
    bMediaTicker* fShotTicker = nullptr;
    int fAudioSource = 0;
    bool fByVisibility = false;
    // The level meters of the shot's sound.
    bAudioMeterUpdater* fMeters;
    ewAudioMeter_XI* fLeftMeter = nullptr; // one reference each
    ewAudioMeter_XI* fRightMeter = nullptr;
    bool fMetersTicking = false;
};
