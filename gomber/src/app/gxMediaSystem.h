#pragma once

class bMediaDisplay;
class bShot;
class bTheaterShow;
class moSystemClock;
class roBufferGroup;
class roOutputDevice;

// The application's media clocks and the render buffer groups that every
// document shares. The audio clock ticks 30 times a second on "master clock",
// the preview clock 15 times on "preview clock", the display clock at the
// display rate on "display clock"; the display clock is the master clock that
// program views and timers follow.
//
// Configured from the main thread only; the clocks and the media time are
// read from any thread.
class gxMediaSystem {
public:
    static constexpr double kAudioRate = 30.0;
    static constexpr double kPreviewRate = 15.0;

    // Takes a reference to each buffer group (the audio one may be none) and
    // makes the three clocks, which do not tick yet.
    gxMediaSystem(roBufferGroup* videoGroup, roBufferGroup* audioGroup, int displayRate);
    virtual ~gxMediaSystem();
    gxMediaSystem(const gxMediaSystem&) = delete;
    gxMediaSystem& operator=(const gxMediaSystem&) = delete;

    // Ticks per second of a display-rate preference: 0 is 30, -1 (the
    // monitor's own rate) is 60, a rate of 1 to 240 is itself. Anything else
    // would give a clock that never starts or one that spins, so it is 30.
    static double DisplayRateFor(int rate);

    // Starts the audio clock, then the display clock, both at the media time
    // (microseconds); 0, or the first failure of a clock.
    int StartMaster(long long time);
    // Starts the preview clock at media time 0.
    int StartPreview();

    moSystemClock* MasterClock() const;
    moSystemClock* AudioClock() const;
    moSystemClock* PreviewClock() const;
    // The master clock's media time in microseconds; while the clock is
    // stopped, the time it will start again from.
    long long MasterMediaTime() const;
    double DisplayRate() const;
    // Runs the display clock at the rate of a display-rate preference value;
    // media time runs on where it was.
    void ChangeDisplayRate(int rate);

    roBufferGroup* AudioBufferGroup() const { return fAudioGroup; }
    roBufferGroup* VideoBufferGroup() const { return fVideoGroup; }
    // A new audio output device of the audio buffer group, holding one
    // thirtieth of a second of samples per buffer; the caller owns its
    // reference. -1 without an audio buffer group, else the group's failure.
    int CreateAudioOutput(roOutputDevice** out);
    // Keeps the first video output device with a reference of its own; later
    // calls change nothing. Its video buffers are freed while it is in use.
    void SetFirstVideoOutput(roOutputDevice* device);
    roOutputDevice* FirstVideoOutput() const { return fFirstVideoOutput; }

    // Readies the shot's renderers before it goes live: the show copies the
    // shot into its live-action container at the audio clock's time, and
    // copies of the display's sessions cue that container once, so that the
    // display's own sessions are never touched. The show's answer.
    int WarmAShot(bShot& shot, bTheaterShow& show, bMediaDisplay& display);
    // The same for a shot that waits in preview: its renderers open, seek and
    // decode ahead through the show's cue container, so that what the show
    // holds as live, the live-action container included, stays as it is.
    int WarmAPreviewedShot(bShot& shot, bTheaterShow& show, bMediaDisplay& display);

private:
    class Clock;

    void change_display_rate(double rate);
    int warm(bShot& shot, bTheaterShow& show, bMediaDisplay& display, bool previewed);

    roBufferGroup* fVideoGroup;
    roBufferGroup* fAudioGroup;
    Clock* fAudioClock;
    Clock* fPreviewClock;
    Clock* fDisplayClock;
    roOutputDevice* fFirstVideoOutput = nullptr;
};
