#pragma once

#include <cstdint>

#include "Media/Filter/FanOut/X264Fanout.h"

namespace Orvelle {

namespace Vpl {
class Stream;
}

// Settings of the engine. Every field after the GPU request serves only a GPU lookahead, which
// this system does not have.
struct PerformanceTuning {
    enum SearchLevelEnum : int32_t { SearchLevel0 = 0, SearchLevel1 = 1, SearchLevel2 = 2 };
    bool gpuRequest = false;
    SearchLevelEnum searchLevel = SearchLevel0;
    uint8_t gpuSearchRange = 0;
    uint8_t reserved = 0;
    uint8_t gpuWeightedCosts = 0;
};

// One input picture for the engine: the planes lie one after another in pixelData.
struct CVideoSample {
    const uint8_t* pixelData = nullptr;
    void* opaque = nullptr; // handed back with the coded picture
    int32_t length = 0;
    int32_t duration = 0; // time-base ticks; 0 = one frame
    const x264_sei_t* extraSei = nullptr;
    const x264_picture_t* pictureTemplate = nullptr;
};

// What the engine delivers; called on the thread that called the engine.
class FanoutX264Callbacks {
public:
    virtual void WriteHeaders(unsigned int index, x264_nal_t* nals, int count, x264_param_t& param) = 0;
    virtual int WriteNAL(unsigned int index, x264_nal_t* nals, int count, int frameSize,
                         x264_picture_t& out) = 0;
    virtual void StreamComplete(unsigned int index, float ssimDb, float averagePsnr, float globalPsnr,
                                float kbps) = 0;
    virtual ~FanoutX264Callbacks() = default;
};

// One input stream coded into N H.264 streams, one x264 encoder per stream, over one lookahead.
class FanoutX264 {
public:
    static FanoutX264* CreateInstance(const PerformanceTuning& tuning, Vpl::Stream* stream);
    static void SetThreadPoolSize(unsigned char size);

    virtual void RegisterCallback(FanoutX264Callbacks& callbacks) = 0;
    virtual void CompileAllKernels() const = 0;
    virtual void OpenEncoders(unsigned int count, x264_param_t* params) = 0;
    virtual void EncodeFrame(const CVideoSample& picture) = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;
    virtual void Release() = 0;
    virtual ~FanoutX264() = default;
};

} // namespace Orvelle
