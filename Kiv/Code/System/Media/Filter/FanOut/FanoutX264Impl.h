#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Media/Filter/FanOut/FanoutX264.h"
#include "Media/Filter/FanOut/PoolBuffer.h"

namespace Orvelle {

namespace Vpl {
// The GPU lookahead's hand-over point; this system has no GPU lookahead.
class PreOutputCallback {
public:
    virtual int PreOutput(void* memory, unsigned int picture, unsigned short plane) = 0;
    virtual ~PreOutputCallback() = default;
};
} // namespace Vpl

class FanoutX264Impl final : public FanoutX264, public Vpl::PreOutputCallback {
public:
    static constexpr int kPoolSize = 128;
    static int32_t ThreadPoolSize;

    FanoutX264Impl(const PerformanceTuning& tuning, Vpl::Stream* stream);
    ~FanoutX264Impl() override;

    void RegisterCallback(FanoutX264Callbacks& callbacks) override;
    void CompileAllKernels() const override {}
    void OpenEncoders(unsigned int count, x264_param_t* params) override;
    void EncodeFrame(const CVideoSample& picture) override;
    void Flush() override;
    void Close() override;
    void Release() override;
    int PreOutput(void*, unsigned int, unsigned short) override { return 0; }

    void FrameRelease(unsigned int picture);
    void LookaheadQuery(unsigned int p0, unsigned int b, unsigned int p1, int* cost, int* aqCost,
                        int* intraCount, int16_t (*list0)[2], int16_t (*list1)[2], int* rowCosts,
                        uint16_t* lowresCosts);

    // What the shared lookahead saved, and pool faults (a slot handed out while still held).
    struct Counters {
        std::atomic<uint64_t> fetchHits{0};
        std::atomic<uint64_t> fetchMisses{0};
        std::atomic<uint64_t> stores{0};
        std::atomic<uint64_t> slotsTakenWhileHeld{0};
    };
    const Counters& GetCounters() const { return counters_; }
    uint64_t DefaultFrameDuration() const { return defaultFrameDuration_; }

private:
    static void FrameReleaseCallback(void* opaque, x264_t* encoder, unsigned int picture);
    static void LookaheadQueryCallback(void* opaque, unsigned int p0, unsigned int b, unsigned int p1,
                                       int* cost, int* aqCost, int* intraCount, int16_t (*list0)[2],
                                       int16_t (*list1)[2], int* rowCosts, uint16_t* lowresCosts,
                                       int weightOffset, int weightScale, int weightDenominator);
    static bool InitOpenCL() { return false; }

    PoolBuffer& SlotOf(unsigned int picture);
    PoolBuffer& TakeSlot();
    void Deliver(unsigned int index, int size, x264_nal_t* nals, int count, x264_picture_t& out);

    // What one encoder's call of a round gave back; its NAL units stay valid
    // until that encoder's next call.
    struct Coded {
        bool called = false;
        bool failed = false; // while draining: an encoder in error would never drain
        int size = 0;
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
    };
    // One call of every encoder at once (input: null drains the delayed
    // pictures of those that have some), each encoder on a thread of its
    // own; then what came out is delivered in encoder order on this thread.
    // The engine's callers see what they saw when the encoders ran one after
    // another, while each encoder's frame threads are kept busy.
    void RunRound(x264_picture_t* input);
    void Code(uint32_t index, x264_picture_t* input);
    void RunWorker(uint32_t index);
    void StartWorkers();
    void StopWorkers();

    bool gpuActive_ = false;
    bool bAdaptTrellis_ = false;
    FanoutX264Callbacks* callbacks_ = nullptr;
    Vpl::Stream* stream_ = nullptr;
    std::unique_ptr<x264_t*[]> encoders_;
    uint32_t encoderCount_ = 0;
    uint32_t allocatedEncoders_ = 0;
    uint32_t openEncoders_ = 0; // encoders x264 opened: the releases each picture waits for
    int colourSpace_ = 0;
    uint64_t defaultFrameDuration_ = 1;
    int64_t nextTimeStamp_ = 0;
    int width_ = 0;
    int height_ = 0;
    int paddedWidth_ = 0;
    int paddedHeight_ = 0;
    int macroblockColumns_ = 0;
    int macroblockRows_ = 0;
    int macroblockCount_ = 0;
    uint32_t frameMap_[256] = {};
    int lookahead_ = 0;
    std::atomic<uint32_t> picturesInput_{0};
    std::unique_ptr<PoolBuffer[]> pool_;
    PoolBuffer* freeHead_ = nullptr;
    std::mutex poolLock_;
    std::condition_variable slotFreed_;
    int references_ = 0;
    Counters counters_;

    // Encoders 1..N-1 run on workers; encoder 0 on the caller's thread.
    std::vector<std::thread> workers_;
    std::vector<Coded> coded_;
    std::mutex roundLock_;
    std::condition_variable roundStarted_;
    std::condition_variable roundEnded_;
    uint64_t round_ = 0;
    uint32_t running_ = 0; // workers still coding the round
    x264_picture_t* roundInput_ = nullptr;
    bool stopping_ = false;
};

} // namespace Orvelle
