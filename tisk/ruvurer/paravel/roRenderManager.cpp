#include "roRenderManager.h"

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long long kStalePair = 1000000; // a second between the first two frames
constexpr long long kVideoIdle = 1000000; // no video cue for a second: the source is not shown
constexpr long long kAudioTolerance = 10001;
constexpr long long kVideoTolerance = 20001;

void release(roBuffer2*& buffer) {
    if (buffer) buffer->Release();
    buffer = nullptr;
}

// Bytes of sound a frame carries.
int sound_bytes(const roBuffer2* sound) {
    const int size = sound->AsInt32("audioFrameSize", -1);
    return size >= 0 ? std::min(size, sound->StorageSize()) : sound->StorageSize();
}

} // namespace

roFrameInfo::~roFrameInfo() {
    release(fVideo);
    release(fAudio);
}

void roFrameInfo::SetVideoSampleBuffer(roBuffer2* buffer) {
    if (fVideo) fVideo->Release();
    fVideo = buffer;
}

void roFrameInfo::SetAudioSampleBuffer(roBuffer2* buffer) {
    if (fAudio) fAudio->Release();
    fAudio = buffer;
}

roRenderManager::roRenderManager() = default;

roRenderManager::~roRenderManager() {
    for (roFrameInfo* frame : fQueue)
        delete frame;
    release(fLastPicture);
    release(fVideoWorking);
    release(fAudioWorking);
    if (fGroup) fGroup->Release();
}

void roRenderManager::SetBufferGroup(roBufferGroup2* group) {
    if (group) group->AddRef();
    if (fGroup) fGroup->Release();
    fGroup = group;
}

void roRenderManager::SetAudioWorkingBuffer(roBuffer2* buffer) {
    std::lock_guard<std::mutex> hold(fWorkingLock);
    if (buffer) buffer->AddRef();
    release(fAudioWorking);
    fAudioWorking = buffer;
    if (fAudioWorking && fAudioWorking->GetStorage())
        std::memset(fAudioWorking->GetStorage(), 0, size_t(fAudioWorking->StorageSize()));
}

void roRenderManager::SetVideoWorkingBuffer(roBuffer2* buffer) {
    std::lock_guard<std::mutex> hold(fWorkingLock);
    if (buffer) buffer->AddRef();
    release(fVideoWorking);
    fVideoWorking = buffer;
}

void roRenderManager::SetLastPicture(roBuffer2* buffer) {
    if (buffer == fLastPicture) return;
    if (buffer) buffer->AddRef();
    release(fLastPicture);
    fLastPicture = buffer;
}

int roRenderManager::FrameCount() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    return int(fQueue.size());
}

long long roRenderManager::span_locked() const {
    if (fQueue.size() < 2) return 0;
    return std::llabs(fQueue.back()->Time() - fQueue.front()->Time());
}

void roRenderManager::delete_first_locked() {
    if (fQueue.empty()) return;
    delete fQueue.front();
    fQueue.pop_front();
}

void roRenderManager::AppendDecompressedFrame(roFrameInfo* frame) {
    if (!frame) return;
    {
        std::lock_guard<std::recursive_mutex> hold(fQueueLock);
        fQueue.push_back(frame);
    }
    ManageReceiveDecoderRunning();
}

void roRenderManager::DeleteFirstDecompressedFrame() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    delete_first_locked();
}

void roRenderManager::RemoveUsedVideoSamples(int count) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    for (int i = 0; i < count; ++i)
        delete_first_locked();
}

void roRenderManager::ManageConsumeDecoderRunning() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    if (int(fQueue.size()) < fMinimumDepth) fDecoding = true;
}

void roRenderManager::start_over_and_resume() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    StartAllOver();
    if (fRestarted) ManageConsumeDecoderRunning();
    fRestarting = false;
    fRestarted = false;
}

void roRenderManager::ManageReceiveDecoderRunning() {
    // The calibration is the decoding thread's and the cueing clock's: both
    // change it under the queue's lock.
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    const int n = int(fQueue.size());
    const long long span = span_locked();
    if (n > kMaxFrames) {
        StartAllOver();
        return;
    }
    if (fCalibrated) {
        if (span < fTargetSpan) {
            if (n < fMinimumDepth) fDecoding = true;
        } else if (span >= fMaximumSpan) {
            start_over_and_resume();
        }
        return;
    }
    if (n == 2 && span >= kStalePair && fFirstPairCheck) {
        fFirstPairCheck = false;
        DeleteFirstDecompressedFrame();
        return;
    }
    if (span >= fTargetSpan) {
        fMinimumDepth = n;
        if (n >= 5) {
            fTargetSpan = span;
            fMaximumSpan = 4 * span;
            fCalibrated = true;
            fReady = true;
        }
    }
}

void roRenderManager::StartAllOver() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    if (fRestarting) return;
    fRestarting = true;
    fAudioOffset = 0;
    fAudioAnchored = false;
    fVideoAnchored = false;
    fAnchoredByAudio = false;
    fBaseTime = 0;
    fDecoding = false;
    while (!fQueue.empty())
        delete_first_locked();
    fMinimumDepth = 5;
    fTargetSpan = 1000;
    fMaximumSpan = 4000;
    fCalibrated = false;
    fReady = false;
    fFirstPairCheck = true;
    InitAudioWorkingBuffer();
    fRestarting = false;
    fRestarted = true;
}

void roRenderManager::ResetPresentationOffsets() {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    fBaseTime = fLastClockCue;
    fAudioAnchored = false;
}

void roRenderManager::ClockPresentationCue(long long now) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    fLastClockTime = now;
    if (!fCalibrated) {
        if (fWithoutSound && fVideoStarted && now - fLastVideoCueTime > kVideoIdle) fDecoding = false;
        return;
    }
    fClockRunning = true;
    if (fFirstClockStep) {
        fFirstClockStep = false;
        fThumbnailPending = true;
    }
    if (fBaseTime == 0) {
        fBaseTime = now;
        fDecoding = true;
        return;
    }
    fLastClockCue = now;
    GetAudioSamplesToRemove(now - fBaseTime);
    const int n = FrameCount();
    if (n < fMinimumDepth) {
        if (n == 0) {
            start_over_and_resume();
            return;
        }
        fDecoding = true;
    }
}

int roRenderManager::position_locked(long long t, long long tolerance, long long* frameTime) const {
    const int n = int(fQueue.size());
    for (int k = 0; k < n; ++k) {
        const long long time = fQueue[size_t(k)]->Time();
        if (k == 0 && t < time) {
            if (frameTime) *frameTime = time;
            return 0;
        }
        if (t == time || (k == n - 1 && std::llabs(t - time) < tolerance)) {
            if (frameTime) *frameTime = time;
            return k;
        }
        if (k > 0) {
            const long long before = fQueue[size_t(k - 1)]->Time();
            if (before < t && t < time) {
                if (frameTime) *frameTime = before;
                return k - 1;
            }
        }
    }
    return n;
}

int roRenderManager::ConvertPresentationTimeToAudioDecodedSample(long long t, int rate, long long* frameTime,
                                                                 int* byteOffset) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    const long long when = t + fAudioOffset;
    long long time = 0;
    const int index = position_locked(when, kAudioTolerance, &time);
    if (frameTime) *frameTime = time;
    if (byteOffset) {
        *byteOffset = 0;
        if (index < int(fQueue.size()) && when >= time) {
            const long long bytes =
                static_cast<long long>(double(rate) * double(when - time) / 1000000.0 * 4) + 3;
            *byteOffset = int(bytes & ~3LL);
        }
    }
    return index;
}

int roRenderManager::ConvertPresentationTimeToVideoDecodedSample(long long t) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    const int n = int(fQueue.size());
    if (n == 0) return -1;
    const long long when = t + (fAnchoredByAudio ? fAudioOffset : fVideoOffset);
    const int index = position_locked(when, kVideoTolerance, nullptr);
    if (index < n) return index;
    return when >= fQueue.back()->Time() ? n - 1 : -1;
}

bool roRenderManager::anchor_audio_locked() {
    if (fAudioAnchored) return true;
    if (fQueue.empty()) return false;
    fAudioOffset = fQueue.front()->Time();
    fAudioAnchored = true;
    fAnchoredByAudio = true;
    return true;
}

bool roRenderManager::GetAudioSamplesToRemove(long long t) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    if (!fReady || fQueue.empty()) return false;
    anchor_audio_locked();
    int index = fCachedAudioIndex;
    if (index >= 0) {
        fCachedAudioIndex = -1;
    } else {
        index = ConvertPresentationTimeToAudioDecodedSample(t, kAudioRate, nullptr, nullptr);
    }
    const int n = int(fQueue.size());
    if (index <= 0) return false;
    if (index < n) {
        for (int i = 0; i < index - 3; ++i)
            delete_first_locked();
        return true;
    }
    if (index < 5) {
        delete_first_locked();
    } else {
        for (int i = 0; i < index - 4; ++i)
            delete_first_locked();
    }
    return false;
}

bool roRenderManager::GetAudioSamplesChunk3(long long t, roBuffer2* buffer) {
    if (!buffer || !buffer->GetStorage()) return false;
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    if (!fReady || fQueue.empty() || !anchor_audio_locked()) return false;
    int offset = 0;
    const int index = ConvertPresentationTimeToAudioDecodedSample(t, kAudioRate, nullptr, &offset);
    fCachedAudioIndex = index;
    const int n = int(fQueue.size());
    if (index < 0 || index >= n) return false;
    unsigned char* out = buffer->GetStorage();
    const int cue = buffer->StorageSize();
    int filled = 0;
    for (int k = index; k < n && filled < cue; ++k) {
        const roBuffer2* sound = fQueue[size_t(k)]->GetAudioSampleBuffer();
        if (!sound || !sound->GetStorage()) return false;
        const int length = sound_bytes(sound);
        int from = k == index ? offset : 0;
        if (from >= length) from = 0;
        const int bytes = std::min(cue - filled, length - from);
        std::memcpy(out + filled, sound->GetStorage() + from, size_t(bytes));
        filled += bytes;
    }
    return filled >= cue;
}

bool roRenderManager::GetVideoSample3(long long t, roBuffer2*& buffer) {
    std::lock_guard<std::recursive_mutex> hold(fQueueLock);
    if (fQueue.empty() || !fReady || (fVideoAnchored && !fAudioAnchored)) {
        SetLastPicture(buffer);
        InitBufferColor(0, buffer);
        return false;
    }
    if (!fVideoAnchored) {
        fVideoOffset = fQueue.front()->Time();
        fVideoAnchored = true;
    }
    const int index = ConvertPresentationTimeToVideoDecodedSample(t);
    if (index < 0 || index >= int(fQueue.size())) return false;
    const roBuffer2* picture = fQueue[size_t(index)]->GetVideoSampleBuffer();
    if (!picture || !picture->GetStorage()) {
        SetLastPicture(buffer);
        InitBufferColor(0, buffer);
        return false;
    }
    if (buffer && picture->StorageSize() != buffer->StorageSize() && fGroup) {
        moMediaRecord format(kMoVideo);
        format.SetInt32(kMoWidth, picture->AsInt32(kMoWidth, 0));
        format.SetInt32(kMoHeight, picture->AsInt32(kMoHeight, 0));
        format.SetInt32(kMoColourSpace, int(z4CC("rgb ")));
        format.SetBytesPerRowBasedOnFormat();
        roBuffer2* resized = nullptr;
        if (fGroup->CreateBuffer(format, 1, 0, &resized) == 0 && resized) {
            buffer->Release();
            buffer = resized;
        }
    }
    SetLastPicture(buffer);
    if (buffer && buffer->GetStorage() && buffer->StorageSize() >= picture->StorageSize())
        std::memcpy(buffer->GetStorage(), picture->GetStorage(), size_t(picture->StorageSize()));
    return true;
}

void roRenderManager::InitBufferColor(uint32_t value, roBuffer2* buffer) {
    if (!buffer || !buffer->GetStorage()) return;
    long long words = (long long)buffer->AsInt32(kMoHeight, 0) * buffer->AsInt32(kMoBytesPerRow, 0) / 4;
    words = std::min<long long>(words, buffer->StorageSize() / 4);
    auto* out = reinterpret_cast<uint32_t*>(buffer->GetStorage());
    for (long long i = 0; i < words; ++i)
        out[i] = value;
}

void roRenderManager::InitAudioWorkingBuffer() {
    std::lock_guard<std::mutex> hold(fWorkingLock);
    if (fAudioWorking && fAudioWorking->GetStorage())
        std::memset(fAudioWorking->GetStorage(), 0, size_t(fAudioWorking->StorageSize()));
}
