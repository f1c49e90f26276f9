#pragma once

#include "Media/Filter/VideoCompressors/CVideoFanOutCompressor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Orvelle::Kiv {

class CMpeg4AvcNalUnit;
class CX264Api;
struct CH264Settings;

// One H.264 encoding of a fan-out run: its own settings bag, its own output
// properties and a queue of finished samples (a null entry ends the stream).
class CH264Variant : public CCompressorVariant {
public:
    static constexpr int QueueLimit = 256;
    static constexpr int64_t NoTime = -2147483648LL;

    CH264Variant();
    ~CH264Variant() override;

    int Begin() override { return RESULT_OK; }
    int End() override { return RESULT_OK; }
    int Evaluate(const CVideoProperties*) const override { return 128; }

    // Waits until an entry is queued and hands it over (null: end of stream).
    int GetSample(CVideoSample*& sample) override;
    int GetSampleCount() override;
    // A new sample; the previous one's duration becomes the distance of the times.
    int CreateSample(int pictureType, int compositionOffset, CVideoSample*& out, int64_t time);

    // RESULT_ARRAY_FULL when the queue holds its limit; the sample is not taken.
    int Enqueue(CVideoSample* sample);
    // The variant's output properties, held with a reference of their own.
    void SetOutputProperties(CVideoProperties* properties);
    CVideoProperties* GetMutableOutputProperties() const { return outputProperties; }

    CMpeg4AvcNalUnit* GetPps() const { return pps; }
    void SetPps(CMpeg4AvcNalUnit* unit, double overhead);
    double GetPpsOverhead() const { return ppsOverhead; }

private:
    std::mutex queueLock;
    std::condition_variable queued;
    std::deque<CVideoSample*> queue;
    int64_t lastTime = NoTime;
    CVideoSample* lastSample = nullptr;
    CMpeg4AvcNalUnit* pps = nullptr;
    double ppsOverhead = 0;
};

// The H.264 fan-out compressor ('h64f'): one planar YUV input coded into one
// or more H.264 variants at once over a shared lookahead.
class CH264FanOutCompressor : public CVideoFanOutCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("h64f");
    static constexpr const char* DisplayName = "V624 Fanout";
    static constexpr int RESULT_PROFILE_REFUSED = -19804;

    CH264FanOutCompressor();
    ~CH264FanOutCompressor() override;

    const ConfigurationMap* GetConfigurationTable() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int Compress(CVideoSample* input, int track, CVideoSample*& output, int& variant, int& pending) override;
    using CVideoCompressor::Compress;

    int GetVariantCount() override;
    int AddVariant(CCompressorVariant*& variant) const override;
    int GetVariantSample(int index, CVideoSample*& sample) override;
    int GetVariantSampleCount(int index) override;

private:
    CX264Api* binding;
    CH264Settings* settings;
};

// Puts the compressor in the component catalogue under its id, so that the registration lists
// find it. A program that links the fan-out library calls it before its list runs; answers true,
// so that it can initialise a static.
bool AddH264FanOutCompressorToCatalogue();

} // namespace Orvelle::Kiv
