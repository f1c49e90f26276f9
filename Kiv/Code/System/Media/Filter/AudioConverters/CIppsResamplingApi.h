#pragma once

#include "CObject.h"

#include <cstdint>
#include <vector>

struct pkResampleSpec;

namespace Orvelle::Kiv {

class CAudioSample;
class CAudioSamplePool;

// Per-channel polyphase resampling of interleaved audio: each channel keeps
// its input buffer, which starts with the history frames that precede the
// next output position, and its resampling time within that buffer.
class CIppsResamplingApi : public CObject {
public:
    static constexpr int History = 128;
    static constexpr int MaximumChannels = 32;

    explicit CIppsResamplingApi(int channels);

    virtual int Init(int inputRate, int outputRate) = 0;
    // Resamples count frames of the interleaved data from frame first on.
    virtual int Convert(const uint8_t* data, int first, int count) = 0;
    // The frames the last call produced, interleaved into a sample from the pool.
    virtual int GetAudioSample(CAudioSamplePool* pool, CAudioSample*& out) = 0;
    // Resamples the held-back frames against silence and starts again from a zero history.
    virtual int Flush() = 0;

    int GetChannels() const { return channels; }
    int GetOutputLength(int channel) const { return outputLength[size_t(channel)]; }
    double GetTime(int channel) const { return time[size_t(channel)]; }
    int GetLastRead(int channel) const { return lastRead[size_t(channel)]; }

protected:
    std::vector<int> outputLength;
    std::vector<double> time;
    std::vector<int> lastRead;
    int blockMaximum = 0;
    int channels;
};

// The 16-bit ('sowt') and float ('23lf') resamplers.
template <typename T> class CIppsResamplingTypedApi;
class CIppsResampling16sApi;
class CIppsResampling32fApi;

// Makes the resampler for the format ('sowt' or '23lf'); null for another format or no memory.
CIppsResamplingApi* NewResamplingApi(unsigned format, int channels);

} // namespace Orvelle::Kiv
