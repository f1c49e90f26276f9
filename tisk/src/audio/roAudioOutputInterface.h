#pragma once

#include <cstdint>

// The platform's audio output as the audio output devices see it: devices
// queue their blocks by sample position, one device (by cookie) is heard.
class roAudioOutputInterface {
public:
    virtual ~roAudioOutputInterface() = default;
    // The sample position at which a block written now is heard first.
    virtual void QueryStartingSamplePosition(int64_t* position) = 0;
    virtual int64_t LatencyInSamples() = 0;
    // Queues one block of the device with this cookie at position; answers
    // the position of the device's next block in *next.
    virtual uint32_t PresentPlayback(uint32_t cookie, int64_t position, const void* samples, int64_t* next,
                                     bool resync) = 0;
    virtual uint32_t CookieAtFront() = 0;
    virtual void BringToFront(uint32_t cookie) = 0;
    virtual void HideOutput(uint32_t cookie) = 0;
    // Counts users; the first starts the output.
    virtual void StartPlayback() = 0;
    virtual void StopPlayback() = 0;
};
