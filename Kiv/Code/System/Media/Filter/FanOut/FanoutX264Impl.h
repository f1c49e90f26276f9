#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    // How many pictures apart two encoders may be.
    static constexpr int kPicturesAhead = 4;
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
                        uint16_t* lowresCosts, int* list0Costs = nullptr, int* list1Costs = nullptr);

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
                                       int weightOffset, int weightScale, int weightDenominator,
                                       int* list0Costs, int* list1Costs);
    static bool InitOpenCL() { return false; }

    PoolBuffer& SlotOf(unsigned int picture);
    PoolBuffer& TakeSlot();
    void Deliver(unsigned int index, int size, x264_nal_t* nals, int count, x264_picture_t& out);

    // With two encoders or more each runs on a thread of its own over a few
    // pictures copied ahead, so none waits for the slowest at every picture;
    // what they code is delivered on the caller's thread in picture order,
    // encoder by encoder. One encoder is called on the caller's thread.
    struct Input {
        std::vector<uint8_t> pixels;
        x264_picture_t picture;
        bool drain = false; // every delayed picture out
    };
    struct Output {
        uint64_t job = 0;
        int size = 0;
        std::vector<x264_nal_t> nals;
        std::vector<uint8_t> bytes;
        x264_picture_t out;
    };
    struct Rung {
        uint32_t index = 0;
        std::thread thread;
        uint64_t completed = 0; // jobs done, under pipeLock_
        std::deque<Output> outputs;
    };
    void StartRungs();
    void StopRungs();
    void RunRung(Rung& rung);
    // Posts the job in the input slot it was built in.
    void Post();
    // Delivers the jobs before upTo; waits for them or only takes those done.
    void DeliverJobs(uint64_t upTo, bool wait);
    // The input slot of the next job, once every encoder is done with it.
    Input& NextInput();
    void EncodeDirect(x264_picture_t& in);
    void FlushDirect();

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

    std::vector<std::unique_ptr<Rung>> rungs_;
    std::vector<Input> inputs_;
    std::mutex pipeLock_;
    std::condition_variable jobPosted_;
    std::condition_variable jobDone_;
    uint64_t posted_ = 0;    // under pipeLock_; written by the caller only
    uint64_t delivered_ = 0; // the caller's
    bool stopping_ = false;
};

} // namespace Orvelle
