#pragma once

#include "zRefCount.h"

// Where each stream of a movie written with video and audio may start, so
// that the file opens on a video key frame with audio lined up to it. Times
// are milliseconds. One writer thread uses it: no lock.
class moWriteAlign : public zRefCount {
public:
    moWriteAlign() = default;

    // The writer counts the streams it opens.
    void IncrementStreamCount() { ++fStreamCount; }
    unsigned StreamCount() const { return fStreamCount; }

    // True exactly once: for the first video frame at or after the first
    // audio frame, which becomes the first video frame.
    bool ShouldRequestVideoKeyframe(double videoTime);
    bool CanOutputVideoFrame(double videoTime) const;
    // The first audio frame offered fixes the first audio time.
    bool CanOutputAudioFrame(double audioTime);
    // Narrows the closest audio distance to the first video frame.
    void FindClosestAudioFrame(double audioTime);
    // Negative while no video frame was chosen.
    double FirstVideoFrameTime() const { return fFirstVideoFrameTime; }
    double FirstAudioTime() const { return fFirstAudioTime; }
    double ClosestAudioDistance() const { return fClosestAudioDistance; }

private:
    double fFirstAudioTime = -1.0;
    double fFirstVideoFrameTime = -1.0;
    double fClosestAudioDistance = 34.0;
    bool fKeyFrameRequested = false;
    unsigned fStreamCount = 0;
};
