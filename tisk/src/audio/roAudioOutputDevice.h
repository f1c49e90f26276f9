#pragma once

#include "roOutputDevice.h"
#include "xIUnknown.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class roAudioFeedbackDetector;
class roAudioMixer;
class roAudioOutputInterface;

// Asked for as "roXIAudioLevels": the levels of the last block presented.
class roXIAudioLevels : public xIUnknown {
public:
    virtual void GetPeakAudio(float* left, float* right, int levelType) = 0;
    // 2: do not measure; 4: measure every second block only.
    virtual void SetAudioLevelFlags(uint32_t flags) = 0;
};

// Asked for as "roXIFeedbackDetection": howling reported to one observer as 'fdBk'.
class roXIFeedbackDetection : public xIUnknown {
public:
    virtual void SetFeedbackDetection(bool on) = 0;
    virtual void AddFeedbackDetectionObserver(int observerID) = 0;
};

// The render target of an audio render session: one tick of float stereo
// into which the mixer sums the sources. Presenting queues the block on the
// platform audio output (heard only while this device is in front), measures
// its levels, looks for feedback and lets output consumers read it back.
// Playback starts once the output's latency worth of blocks was queued.
//
// Present, BeginUse, Lock and Clear run on the audio ticker's thread; Show,
// Hide and the level and feedback settings come from the main thread. The
// resync request and the feedback observer are shared atomically, the feedback
// detector under its lock; levels are plain floats.
class roAudioOutputDevice : public roOutputDevice, public roXIAudioLevels, public roXIFeedbackDetection {
public:
    static constexpr int kErrNoDestination = -2135;
    static constexpr uint32_t kNoLevels = 2;
    static constexpr uint32_t kLevelsEverySecondBlock = 4;

    // The device takes over the mixer's reference; without one it makes a plain mixer.
    roAudioOutputDevice(roAudioOutputInterface* output, int blockCount, int capacityFrames, int bytesPerFrame,
                        roAudioMixer* mixer);
    ~roAudioOutputDevice() override;

    int Initalize();
    unsigned char* Lock() override;
    void Unlock() override;
    void Clear() override;
    unsigned AllocatedSize() override;
    int Concrete_QueryInterface(const char* name, void** out) override;
    int QueryInterface(const char* name, void** out) override;
    int AddRef() override;
    int Release() override;
    void BeginUse(const mo_time_rec& tick) override;
    void Show() override;
    void Hide() override;
    // True while the device is heard (shown).
    bool IsHidden() override;
    void Present() override;
    void Start() override;
    void Stop() override;
    bool GetPreferredOutputFormat(moMediaRecord& format, int index) override;
    // destination must hold a whole block (capacity is checked: -22 when smaller).
    int ReadOutput(void* destination, int capacity, int* outBytes) override;
    int TransformReadableOutput(const moMediaRecord& format) override;
    roRenderer* DefaultMixerRenderer() override;

    void GetPeakAudio(float* left, float* right, int levelType) override;
    void SetAudioLevelFlags(uint32_t flags) override;
    void SetFeedbackDetection(bool on) override;
    void AddFeedbackDetectionObserver(int observerID) override;

    uint32_t Cookie() const { return m_cookie; }
    int64_t PlaybackPosition() const { return m_playbackPosition; }
    bool PlaybackStarted() const { return m_playbackStarted; }
    bool ReadableAs16Bit() const { return m_readable16; }

private:
    int block_frames() const;

    roAudioOutputInterface* m_output;
    uint32_t m_bytesPerFrame;
    uint32_t m_blockCount;
    uint32_t m_capacity;
    roAudioMixer* m_mixer;
    int m_lockCount = 0;
    bool m_dirty = true;
    int64_t m_playbackPosition = -1;
    float m_left = 0.0f;
    float m_right = 0.0f;
    bool m_shown = true;
    int32_t m_preRoll = 0;
    int m_startCount = 0;
    std::atomic<int> m_resync{1};
    bool m_playbackStarted = false;
    uint32_t m_cookie;
    bool m_readable16 = false;
    uint32_t m_levelFlags = 0;
    int64_t m_lastMeasured = 0;
    std::mutex m_detectorLock;
    roAudioFeedbackDetector* m_detector = nullptr;
    std::atomic<int> m_observer{0};
};
