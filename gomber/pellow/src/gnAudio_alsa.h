#pragma once

#include "gnAudio.h"

#include <memory>
#include <mutex>

class gnCircularBuffer;
class gnSpeakerCapture;

// The sound output collected into a ring that holds about two seconds;
// a grab takes everything in it.
class gnAudio_alsa : public gnAudio {
public:
    gnAudio_alsa() = default;
    ~gnAudio_alsa() override;

    int Start() override;
    void Stop() override;
    int Grab(const void** data, uint32_t* bytes, int* channels, int* rate, uint32_t* sampleType,
             uint64_t* timeStamp) override;
    // A block of captured frames from the reader thread, with its time stamp in microseconds.
    virtual void ProcessAudioData(double frames, uint64_t timeStamp, const void* data, uint32_t bytes);
    void DiscontinuityDetected() {}

protected:
    // The capture's layout, set by the first Start before its thread delivers anything.
    int CaptureChannels() const { return fChannels; }
    double CaptureRate() const { return fRate; }

private:
    void close_capture();

    gnSpeakerCapture* fReader = nullptr;
    gnCircularBuffer* fRing = nullptr;
    std::unique_ptr<std::recursive_mutex> fRingLock;
    int fStartCount = 0;
    unsigned char* fScratch = nullptr;
    uint8_t fChannels = 2;
    double fRate = 0;
    uint64_t fLastStamp = 0;
};
