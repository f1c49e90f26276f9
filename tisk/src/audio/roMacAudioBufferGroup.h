#pragma once

#include "roAudioOutputInterface.h"
#include "roBufferGroup.h"

#include <cstdint>

class moRTBuffer;
class zCritical;
struct caBufferList;
struct caTimeStamp;

// The platform's audio buffer group: owns the connection to the system's
// default audio output device, makes the engine's audio output devices and
// plays the one in front. Rendered blocks (one tick of 44,100 Hz float
// stereo) are written by the audio ticker into a real-time buffer at sample
// positions three ticks ahead of the device; the device's I/O thread reads
// the buffer at the position its host time gives.
//
// The group's lock guards positions, the reset flag, the playback count and
// the front cookie; the ring has its own lock, taken by the writer after the
// group's lock is released and by the I/O thread after it.
class roMacAudioBufferGroup : public roBufferGroup, public roAudioOutputInterface {
public:
    static constexpr int kErrNoDevice = -2150;
    static constexpr int kErrNoIOProc = -2151;
    static constexpr int kErrSampleRate = -2152;
    static constexpr int kErrNoRing = -2149;

    roMacAudioBufferGroup();
    ~roMacAudioBufferGroup() override;

    int Initalize() override;
    int CreateOutputDevice(xIUnknown* context, const moMediaRecord& format, int flags,
                           roOutputDevice** out) override;

    int64_t LatencyInSamples() override;
    void QueryStartingSamplePosition(int64_t* position) override;
    uint32_t CookieAtFront() override;
    uint32_t PresentPlayback(uint32_t cookie, int64_t position, const void* samples, int64_t* next,
                             bool resync) override;
    void BringToFront(uint32_t cookie) override;
    void HideOutput(uint32_t cookie) override;
    void StartPlayback() override;
    // The device keeps running until the group goes.
    void StopPlayback() override;

    // The I/O callback's work: fills the first output buffer for the host time given.
    void HALOutput(const caTimeStamp* outputTime, caBufferList* output);

    double SampleRate() const { return m_sampleRate; }
    int FramesPerTick() const { return m_framesPerTick; }
    int PlaybackCount() const { return m_playbackCount; }
    bool DeviceFound() const { return m_device != 0; }
    moRTBuffer* Ring() const { return m_ring; }

protected:
    int initalize_hal();

    moRTBuffer* m_ring = nullptr;
    uint32_t m_device = 0;
    uint32_t m_bytesPerFrame = 8;
    double m_halPosition = 0.0;
    int64_t m_lastWrittenEnd = 0;
    double m_startTime = -1.0;
    zCritical* m_lock;
    int m_playbackCount = 0;
    bool m_reset = false;
    int64_t m_latency = 0;
    uint32_t m_frontCookie = 0;
    double m_sampleRate = 0.0;
    double m_samplesPerTick = 0.0;
    int m_framesPerTick = 0;
    bool m_ioProcInstalled = false;
};
