// Keeps picture and sound of a companion source received with sound together:
// the decoding thread queues frames stamped with the sender's time, the
// cueing clock steps playback, and the renderers' cues take the sound and the
// picture that belong to the render time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

class roBuffer2;
class roBufferGroup2;

// One received frame: the sender's time and its picture and sound.
class roFrameInfo {
public:
    explicit roFrameInfo(long long time = 0) : fTime(time) {}
    ~roFrameInfo();

    long long Time() const { return fTime; }
    void SetTime(long long time) { fTime = time; }
    // The frame takes over the caller's reference.
    void SetVideoSampleBuffer(roBuffer2* buffer);
    roBuffer2* GetVideoSampleBuffer() const { return fVideo; }
    void SetAudioSampleBuffer(roBuffer2* buffer);
    roBuffer2* GetAudioSampleBuffer() const { return fAudio; }

    roFrameInfo(const roFrameInfo&) = delete;
    roFrameInfo& operator=(const roFrameInfo&) = delete;

private:
    long long fTime;
    roBuffer2* fVideo = nullptr;
    roBuffer2* fAudio = nullptr;
};

class roRenderManager {
public:
    static constexpr int kMaxFrames = 500;
    static constexpr int kAudioRate = 44100;

    roRenderManager();
    ~roRenderManager();

    // The manager takes the frame.
    void AppendDecompressedFrame(roFrameInfo* frame);
    void DeleteFirstDecompressedFrame();
    void RemoveUsedVideoSamples(int count);
    int FrameCount();

    void ManageReceiveDecoderRunning();
    void ManageConsumeDecoderRunning();
    void StartAllOver();
    void ResetPresentationOffsets();

    void ClockPresentationCue(long long now);
    bool GetAudioSamplesToRemove(long long t);
    bool GetAudioSamplesChunk3(long long t, roBuffer2* buffer);
    // The buffer may be replaced by one of the frame's size (made from the
    // manager's buffer group, the old one released).
    bool GetVideoSample3(long long t, roBuffer2*& buffer);
    int ConvertPresentationTimeToAudioDecodedSample(long long t, int rate, long long* frameTime,
                                                    int* byteOffset);
    int ConvertPresentationTimeToVideoDecodedSample(long long t);

    static void InitBufferColor(uint32_t value, roBuffer2* buffer);
    void InitAudioWorkingBuffer();

    // What the decoding thread follows: whether to ask the sender for frames,
    // and whether to ask the host for a new thumbnail.
    bool DecodingEnabled() const { return fDecoding; }
    void SetDecodingEnabled(bool on) { fDecoding = on; }
    bool TakeThumbnailRequest() { return fThumbnailPending.exchange(false); }

    void SetBufferGroup(roBufferGroup2* group);
    void SetAudioWorkingBuffer(roBuffer2* buffer);
    void SetVideoWorkingBuffer(roBuffer2* buffer);
    void SetLastPicture(roBuffer2* buffer);
    roBuffer2* LastPicture() const { return fLastPicture; }
    void SetMethodWithoutSound(bool withoutSound) { fWithoutSound = withoutSound; }

    // The renderers' cues ask on their tickers' threads while the clock and the
    // decoding thread change these under the queue's lock.
    long long BaseTime() const { return locked(fBaseTime); }
    long long AudioOffset() const { return locked(fAudioOffset); }
    bool AudioAnchored() const { return locked(fAudioAnchored); }
    bool Ready() const { return locked(fReady); }
    bool Calibrated() const { return locked(fCalibrated); }
    bool VideoStarted() const { return locked(fVideoStarted); }
    void SetVideoStarted(bool started) {
        std::lock_guard<std::recursive_mutex> hold(fQueueLock);
        fVideoStarted = started;
    }
    void SetLastVideoCueTime(long long t) {
        std::lock_guard<std::recursive_mutex> hold(fQueueLock);
        fLastVideoCueTime = t;
    }
    int MinimumDepth() const { return locked(fMinimumDepth); }
    long long TargetSpan() const { return locked(fTargetSpan); }
    long long MaximumSpan() const { return locked(fMaximumSpan); }

    roRenderManager(const roRenderManager&) = delete;
    roRenderManager& operator=(const roRenderManager&) = delete;

private:
    template <typename T> T locked(const T& value) const {
        std::lock_guard<std::recursive_mutex> hold(fQueueLock);
        return value;
    }
    long long span_locked() const;
    int position_locked(long long t, long long tolerance, long long* frameTime) const;
    void delete_first_locked();
    bool anchor_audio_locked();
    void start_over_and_resume();

    mutable std::recursive_mutex fQueueLock;
    std::deque<roFrameInfo*> fQueue;
    std::mutex fWorkingLock;
    std::atomic<bool> fDecoding{false};
    std::atomic<bool> fThumbnailPending{false};
    roBufferGroup2* fGroup = nullptr;
    roBuffer2* fLastPicture = nullptr;
    roBuffer2* fVideoWorking = nullptr;
    roBuffer2* fAudioWorking = nullptr;
    bool fWithoutSound = false;

    long long fBaseTime = 0;
    long long fLastVideoCueTime = 0;
    bool fAudioAnchored = false;
    bool fVideoAnchored = false;
    bool fReady = false;
    bool fClockRunning = false;
    bool fVideoStarted = false;
    int fMinimumDepth = 5;
    long long fAudioOffset = 0;
    long long fVideoOffset = 0;
    bool fAnchoredByAudio = false;
    long long fLastClockCue = 0;
    bool fCalibrated = false;
    bool fRestarting = false;
    bool fRestarted = false;
    bool fFirstClockStep = true;
    long long fTargetSpan = 1000;
    long long fMaximumSpan = 4000;
    long long fLastClockTime = 0;
    int fCachedAudioIndex = -1;
    bool fFirstPairCheck = true;
};
