#include "moWriteAlign.h"

#include <cmath>

bool moWriteAlign::ShouldRequestVideoKeyframe(double videoTime) {
    if (fStreamCount < 2 || fKeyFrameRequested || fFirstAudioTime < 0.0 || videoTime < fFirstAudioTime)
        return false;
    fKeyFrameRequested = true;
    fFirstVideoFrameTime = videoTime;
    return true;
}

bool moWriteAlign::CanOutputVideoFrame(double videoTime) const {
    if (fStreamCount < 2) return true;
    return fFirstAudioTime >= 0.0 && videoTime >= fFirstAudioTime && fFirstVideoFrameTime >= 0.0 &&
           videoTime >= fFirstVideoFrameTime;
}

bool moWriteAlign::CanOutputAudioFrame(double audioTime) {
    if (fStreamCount < 2) return true;
    if (fFirstAudioTime < 0.0) fFirstAudioTime = audioTime;
    if (fFirstVideoFrameTime < 0.0) return false;
    if (audioTime < fFirstVideoFrameTime)
        return fFirstVideoFrameTime - audioTime <= fClosestAudioDistance + 1.0;
    return true;
}

void moWriteAlign::FindClosestAudioFrame(double audioTime) {
    double distance = std::fabs(audioTime - fFirstVideoFrameTime);
    if (distance < fClosestAudioDistance) fClosestAudioDistance = distance;
}
