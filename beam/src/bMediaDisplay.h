#pragma once

#include <atomic>

class bMediaTicker;
class bTheaterShow;
class moClock;
class roBufferGroup;
class roOutputConsumer;
class roOutputDevice;
class roRenderSession;
class roSceneList;
struct mo_time_rec;

// A video ticker and an audio ticker with their sessions, devices and clocks:
// what the program display, the previews and the source views each own.
class bMediaDisplay {
public:
    // Display flags.
    enum : int {
        kMaySyncToRefresh = 2,
        kHighQuality = 4,
    };

    bMediaDisplay();
    ~bMediaDisplay();
    bMediaDisplay(const bMediaDisplay&) = delete;
    bMediaDisplay& operator=(const bMediaDisplay&) = delete;

    int Initalize(roBufferGroup* videoGroup, roOutputDevice* videoDevice, roBufferGroup* audioGroup,
                  roOutputDevice* audioDevice, bTheaterShow* show, moClock* videoClock, moClock* audioClock,
                  roSceneList* scenes, int displayFlags);
    // -1 without a show or a device, or when there is an audio ticker already.
    int CreateAudioOutput(roOutputDevice* audioDevice, roBufferGroup* audioGroup, moClock* audioClock);
    void StartTicking(char priority, const char* threadName, bool cueThread);
    void StopTicking();
    // kind 'vido' or 'audo'; other kinds are ignored.
    void SetOutputConsumer(unsigned int kind, roOutputConsumer* consumer, long long baseTime);
    void SetFlags(int set, int clear);
    void SetDisplayToFront(bool front, bool sync);
    void SetAudioMutedToSpeaker(bool muted);
    bool IsAudioMutedToSpeaker();
    void ChangeViewDimensions(int width, int height);
    void ClearVideoDisplay();
    // The current time of each ticker's clock; untouched without the ticker.
    void GetClockTimes(mo_time_rec* videoTick, mo_time_rec* audioTick);
    void SetPlayingEvent(int event);
    void StopPlayingEvent() {}

    bMediaTicker* VideoTicker() const { return fVideoTicker; }
    bMediaTicker* AudioTicker() const { return fAudioTicker; }
    roRenderSession* VideoSession() const { return fVideoSession; }
    roRenderSession* AudioSession() const { return fAudioSession; }
    roOutputDevice* VideoDevice() const { return fVideoDevice; }
    roOutputDevice* AudioDevice() const { return fAudioDevice; }
    int Flags() const { return fFlags; }

private:
    roBufferGroup* fVideoGroup = nullptr;
    roBufferGroup* fAudioGroup = nullptr;
    bMediaTicker* fVideoTicker = nullptr;
    bMediaTicker* fAudioTicker = nullptr;
    roOutputDevice* fVideoDevice = nullptr;
    roOutputDevice* fAudioDevice = nullptr;
    bTheaterShow* fShow = nullptr;
    roRenderSession* fVideoSession = nullptr;
    roRenderSession* fAudioSession = nullptr;
    // Set on the main thread only, read by the worker that warms previewed shots.
    std::atomic<int> fFlags{0};
};
