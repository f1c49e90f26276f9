#pragma once

#include "RObject.h"

#include <cstdint>
#include <mutex>

namespace Orvelle::Kiv {
class CAudioConverter;
}

// The computer's sound output as the by-differences executor collects it, and
// its conversion to 16-bit stereo at 44100 Hz.
class gnAudio {
public:
    static constexpr uint32_t kTypeFloat32 = 0x666C3332; // 'fl32'
    static constexpr uint32_t kTypeInt16LE = 0x736F7774; // 'sowt'

    // The platform's sound source.
    static gnAudio* Factory();

    gnAudio();
    virtual ~gnAudio();
    gnAudio(const gnAudio&) = delete;
    gnAudio& operator=(const gnAudio&) = delete;

    // Counted: the first call opens capture; 0, or -1 when it could not.
    virtual int Start() = 0;
    virtual void Stop() = 0;
    // Everything captured since the last grab. The pointer stays valid until
    // the next grab. 0, or -1 when capture is not open.
    virtual int Grab(const void** data, uint32_t* bytes, int* channels, int* rate, uint32_t* sampleType,
                     uint64_t* timeStamp) = 0;
    // 32-bit float frames to a new malloc block of 16-bit stereo at 44100 Hz;
    // false when nothing was produced.
    virtual bool ConvertAudioFrame(const void* data, uint32_t bytes, uint32_t sampleType, int rate,
                                   int channels, void** out, uint32_t* outBytes);

protected:
    std::recursive_mutex fLock;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioConverter> fRateConverter;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioConverter> fFormatConverter;
};
