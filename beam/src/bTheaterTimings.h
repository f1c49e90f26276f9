#pragma once

#include "bShot.h"

class bTheaterShow;
class moClock;

// Plays, pauses and seeks the media of a channel while its shot is live or
// previewed, and tells its duration and remaining time. The render engine
// plays each render info from its playhead for its action's duration, so all
// of this is rewriting playheads and actions against a media clock: "now" is
// the clock's media time. A small value built on the stack for one operation.
class bTheaterTimings {
public:
    // Media mask bits: which render infos the timing actions touch.
    enum : int { kVideo = 2, kAudio = 4 };
    // Bits of a timing action.
    enum : int {
        kActionPlay = 2,         // start now for the whole duration with the default action flags
        kActionKeepPlayhead = 4, // leave the playhead alone
        kActionFromPlayTime = 8, // playhead from the current play time
        kActionSeekUnheld = 16,  // the held action also gets flag 512
    };

    bTheaterTimings(bTheaterShow& show, moClock* clock, int mediaMask);

    // Each under the show's write lock.
    int Play(bShot::Channel& channel);
    int Stop(bShot::Channel& channel);
    int SeekToTime(bShot::Channel& channel, long long time, bool hold);
    // Every channel of the live shot of each master layer; the lock is taken
    // once per channel.
    int PlayAll();
    int StopAll();
    int ResetPlayheads(bShot::Channel& channel);

    // The render info's play time at the theater time; 0 without a renderer.
    long long GetRenderTime(long long theaterTime, bShot::RenderInfo& info);
    // The channel's length in theater time: the audio length when it is not
    // 0 and not shorter than the video's, else the video length.
    int GetDuration(bShot::Channel& channel, long long* duration);
    // What is left to play up to the mark-out, totalled as GetDuration
    // totals; -1 when the clock cannot tell the time or nothing plays.
    long long GetRemainingTime(bShot::Channel& channel);

    // The renderer duration in the show's time; 0 for a renderer of no
    // duration or no timescale.
    static long long ToTheaterTime(long long duration, long long rendererTimescale, long long showTimescale);

private:
    // False when the clock cannot tell the time.
    bool now(long long& time);
    void timing_action(bShot::Channel& channel, int action, long long time);

    bTheaterShow& fShow;
    moClock* fClock;
    int fMask;
};
