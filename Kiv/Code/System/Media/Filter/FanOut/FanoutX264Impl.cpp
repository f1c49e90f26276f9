#include "Media/Filter/FanOut/FanoutX264Impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace Orvelle {

int32_t FanoutX264Impl::ThreadPoolSize = 0;

namespace {
// The cache holds reference distances up to 4: at most 3 B-frames.
constexpr int kMaxBFrames = 3;
constexpr int kMaxReferences = 10;
constexpr int kMaxLookahead = 60;
constexpr int16_t kNotSearched = 0x7FFF;
} // namespace

FanoutX264* FanoutX264::CreateInstance(const PerformanceTuning& tuning, Vpl::Stream* stream) {
    return new FanoutX264Impl(tuning, stream);
}

void FanoutX264::SetThreadPoolSize(unsigned char size) {
    if (size != 0) FanoutX264Impl::ThreadPoolSize = size;
}

FanoutX264Impl::FanoutX264Impl(const PerformanceTuning& tuning, Vpl::Stream* stream)
    : gpuActive_(tuning.gpuRequest), stream_(stream), pool_(new PoolBuffer[kPoolSize]) {
    if (gpuActive_) gpuActive_ = InitOpenCL();
    for (int i = 0; i < kPoolSize; ++i) {
        pool_[i].slotNumber = i;
        pool_[i].nextFree = i + 1 < kPoolSize ? &pool_[i + 1] : nullptr;
    }
    freeHead_ = &pool_[0];
}

FanoutX264Impl::~FanoutX264Impl() {
    Close();
}

void FanoutX264Impl::StartWorkers() {
    coded_.assign(encoderCount_, Coded{});
    stopping_ = false;
    for (uint32_t i = 1; i < encoderCount_; ++i)
        if (encoders_[i]) workers_.emplace_back([this, i] { RunWorker(i); });
}

void FanoutX264Impl::StopWorkers() {
    if (workers_.empty()) return;
    {
        std::lock_guard<std::mutex> guard(roundLock_);
        stopping_ = true;
    }
    roundStarted_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void FanoutX264Impl::RunWorker(uint32_t index) {
    uint64_t seen = 0;
    for (;;) {
        x264_picture_t* input = nullptr;
        {
            std::unique_lock<std::mutex> guard(roundLock_);
            roundStarted_.wait(guard, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            input = roundInput_;
        }
        Code(index, input);
        bool last = false;
        {
            std::lock_guard<std::mutex> guard(roundLock_);
            last = --running_ == 0;
        }
        if (last) roundEnded_.notify_one();
    }
}

void FanoutX264Impl::Code(uint32_t index, x264_picture_t* input) {
    Coded& coded = coded_[index];
    coded.called = false;
    coded.size = 0;
    x264_t* encoder = encoders_[index];
    if (!encoder || (!input && (coded.failed || x264_encoder_delayed_frames(encoder) == 0))) return;
    coded.called = true;
    coded.size = x264_encoder_encode(encoder, &coded.nals, &coded.count, input, &coded.out);
    if (!input && coded.size < 0) coded.failed = true;
}

void FanoutX264Impl::RunRound(x264_picture_t* input) {
    if (encoderCount_ == 0) return;
    if (!workers_.empty()) {
        {
            std::lock_guard<std::mutex> guard(roundLock_);
            roundInput_ = input;
            running_ = uint32_t(workers_.size());
            ++round_;
        }
        roundStarted_.notify_all();
    }
    Code(0, input);
    if (!workers_.empty()) {
        std::unique_lock<std::mutex> guard(roundLock_);
        roundEnded_.wait(guard, [this] { return running_ == 0; });
    }
    for (uint32_t i = 0; i < encoderCount_; ++i) {
        Coded& coded = coded_[i];
        if (coded.called && coded.size > 0) Deliver(i, coded.size, coded.nals, coded.count, coded.out);
    }
}

void FanoutX264Impl::RegisterCallback(FanoutX264Callbacks& callbacks) {
    callbacks_ = &callbacks;
}

void FanoutX264Impl::OpenEncoders(unsigned int count, x264_param_t* params) {
    if (count == 0 || !params) return;
    StopWorkers();
    encoders_.reset(new x264_t*[count]());
    allocatedEncoders_ = count;
    const x264_param_t& first = params[0];
    colourSpace_ = first.i_csp;
    width_ = first.i_width;
    height_ = first.i_height;
    paddedWidth_ = (width_ + 15) / 16 * 16;
    paddedHeight_ = first.b_interlaced ? (height_ + 31) / 32 * 32 : (height_ + 15) / 16 * 16;
    macroblockColumns_ = paddedWidth_ / 16;
    macroblockRows_ = paddedHeight_ / 16;
    macroblockCount_ = macroblockColumns_ * macroblockRows_;
    bAdaptTrellis_ = first.i_bframe_adaptive > 1;
    references_ = std::min(first.i_frame_reference, kMaxReferences);
    lookahead_ = std::min(first.rc.i_lookahead, kMaxLookahead);
    int bFrames = 0;
    if (lookahead_ != 0) {
        bFrames = std::min(first.i_bframe, kMaxBFrames);
    } else {
        std::fprintf(stderr, "x264Fanout: No lookahead configured, disabling OpenCL\n");
        bAdaptTrellis_ = false;
        references_ = 1;
    }
    std::fprintf(stderr, "x264Fanout: CPU lookahead, with caching\n");
    if (count >= 2)
        for (int i = 0; i < kPoolSize; ++i)
            pool_[i].Allocate(paddedWidth_, paddedHeight_);

    for (unsigned int i = 0; i < count; ++i) {
        x264_param_t& p = params[i];
        p.b_preanalysis = 0;
        std::fprintf(stderr, "x264Fanout: encoder %d: preanalysis %s\n", int(i), "disabled");
        if (ThreadPoolSize > 0) p.i_threads = std::max(p.i_threads, int(ThreadPoolSize));
        p.i_bframe_adaptive = bAdaptTrellis_ ? X264_B_ADAPT_TRELLIS : X264_B_ADAPT_FAST;
        p.i_frame_reference = references_;
        p.rc.i_lookahead = lookahead_;
        p.i_bframe = bFrames;
        if (p.i_keyint_max != first.i_keyint_max || p.i_keyint_min != first.i_keyint_min) {
            std::fprintf(stderr,
                         "XAL: keyframe interval of encoder %d is different from the encoder 0, unifying "
                         "this parameter\n",
                         int(i));
            p.i_keyint_max = first.i_keyint_max;
            p.i_keyint_min = first.i_keyint_min;
        }
        if (i > 0) {
            p.i_csp = first.i_csp;
            p.i_width = first.i_width;
            p.i_height = first.i_height;
            p.i_bframe_bias = first.i_bframe_bias;
        }
        p.p_hook_opaque = this;
        p.pf_frame_release = FrameReleaseCallback;
        p.pf_lookahead_query = nullptr;
        p.pf_set_inv_qscale = nullptr;
        p.pf_frame_type = nullptr;
        p.pf_get_preanalysis = nullptr;
        if (lookahead_ == 0)
            p.i_bframe_adaptive = X264_B_ADAPT_NONE;
        else if (count >= 2)
            p.pf_lookahead_query = LookaheadQueryCallback;
        encoders_[i] = x264_encoder_open(&p);
        if (!encoders_[i]) continue;
        ++openEncoders_;
        x264_encoder_parameters(encoders_[i], &p);
        if (callbacks_) {
            x264_nal_t* nals = nullptr;
            int nalCount = 0;
            if (x264_encoder_headers(encoders_[i], &nals, &nalCount) >= 0)
                callbacks_->WriteHeaders(i, nals, nalCount, p);
        }
    }
    const x264_param_t& effective = params[0];
    if (effective.i_timebase_num > 0 && effective.i_fps_num > 0) {
        defaultFrameDuration_ = uint64_t(effective.i_fps_den) * effective.i_timebase_den /
                                effective.i_timebase_num / effective.i_fps_num;
    }
    defaultFrameDuration_ = std::max<uint64_t>(defaultFrameDuration_, 1);
    encoderCount_ = count;
    StartWorkers();
}

PoolBuffer& FanoutX264Impl::TakeSlot() {
    std::unique_lock<std::mutex> guard(poolLock_);
    slotFreed_.wait(guard, [this] { return freeHead_ != nullptr; });
    PoolBuffer& slot = *freeHead_;
    freeHead_ = slot.nextFree;
    guard.unlock();
    std::lock_guard<std::mutex> slotGuard(slot.lock);
    if (slot.references != 0) counters_.slotsTakenWhileHeld.fetch_add(1);
    slot.Init();
    const uint32_t number = picturesInput_.load();
    frameMap_[number & 255] = uint32_t(slot.slotNumber);
    slot.pictureNumber = int32_t(number);
    slot.references = int32_t(openEncoders_);
    picturesInput_.store(number + 1);
    return slot;
}

void FanoutX264Impl::EncodeFrame(const CVideoSample& picture) {
    if (openEncoders_ == 0) return;
    x264_picture_t in;
    if (picture.pictureTemplate)
        in = *picture.pictureTemplate;
    else
        x264_picture_init(&in);
    in.img.i_csp = colourSpace_;
    in.i_pts = nextTimeStamp_;
    nextTimeStamp_ += picture.duration != 0 ? int64_t(picture.duration) : int64_t(defaultFrameDuration_);
    if (picture.extraSei) in.extra_sei = *picture.extraSei;
    const uint32_t w = uint32_t(width_);
    const uint32_t s = w * uint32_t(height_);
    uint8_t* data = const_cast<uint8_t*>(picture.pixelData);
    switch (colourSpace_ & X264_CSP_MASK) {
    case X264_CSP_I420:
    case X264_CSP_I422: {
        const uint32_t chroma = (colourSpace_ & X264_CSP_MASK) == X264_CSP_I420 ? s / 4 : s / 2;
        in.img.i_plane = 3;
        in.img.plane[0] = data;
        in.img.plane[1] = data + s;
        in.img.plane[2] = data + s + chroma;
        in.img.i_stride[0] = int(w);
        in.img.i_stride[1] = in.img.i_stride[2] = int(w / 2);
        break;
    }
    case X264_CSP_BGR:
        in.img.i_plane = 1;
        in.img.plane[0] = data;
        in.img.i_stride[0] = int(3 * w);
        break;
    default:
        break;
    }
    TakeSlot();
    in.opaque = picture.opaque;
    RunRound(&in);
}

void FanoutX264Impl::Deliver(unsigned int index, int size, x264_nal_t* nals, int count, x264_picture_t& out) {
    if (callbacks_) callbacks_->WriteNAL(index, nals, count, size, out);
}

void FanoutX264Impl::Flush() {
    for (Coded& coded : coded_)
        coded.failed = false;
    for (;;) {
        bool any = false;
        for (uint32_t i = 0; i < encoderCount_; ++i)
            any =
                any || (encoders_[i] && !coded_[i].failed && x264_encoder_delayed_frames(encoders_[i]) != 0);
        if (!any) return;
        RunRound(nullptr);
    }
}

void FanoutX264Impl::Close() {
    StopWorkers();
    // Pictures given after this would wait for releases no encoder makes.
    openEncoders_ = 0;
    for (uint32_t i = 0; i < allocatedEncoders_; ++i) {
        if (!encoders_[i]) continue;
        float ssim = 0, averagePsnr = 0, globalPsnr = 0, kbps = 0;
        x264_encoder_get_stats(encoders_[i], &ssim, &averagePsnr, &globalPsnr, &kbps);
        if (callbacks_) callbacks_->StreamComplete(i, ssim, averagePsnr, globalPsnr, kbps);
        x264_encoder_close(encoders_[i]);
        encoders_[i] = nullptr;
    }
}

void FanoutX264Impl::Release() {
    delete this;
}

PoolBuffer& FanoutX264Impl::SlotOf(unsigned int picture) {
    const uint32_t latest = picturesInput_.load();
    if (latest - picture >= uint32_t(kPoolSize))
        std::printf("Querying frame %d from pool when last input was %d, pool size is %d\n", int(picture),
                    int(latest), kPoolSize);
    return pool_[frameMap_[picture & 255] % kPoolSize];
}

void FanoutX264Impl::FrameRelease(unsigned int picture) {
    PoolBuffer& slot = SlotOf(picture);
    std::lock_guard<std::mutex> slotGuard(slot.lock);
    if (--slot.references == 0) {
        std::lock_guard<std::mutex> guard(poolLock_);
        const bool wasEmpty = freeHead_ == nullptr;
        slot.nextFree = freeHead_;
        freeHead_ = &slot;
        if (wasEmpty) slotFreed_.notify_all();
    }
}

void FanoutX264Impl::LookaheadQuery(unsigned int p0, unsigned int b, unsigned int p1, int* cost, int* aqCost,
                                    int* intraCount, int16_t (*list0)[2], int16_t (*list1)[2], int* rowCosts,
                                    uint16_t* lowresCosts) {
    PoolBuffer& slot = SlotOf(b);
    const unsigned int i = b - p0;
    const unsigned int j = p1 - b;
    // Results the cache has no room for are computed by each encoder on its own.
    if (!slot.HasCache() || i >= PoolBuffer::kDistances || j >= PoolBuffer::kDistances) return;
    const unsigned int e = i * PoolBuffer::kDistances + j;
    const size_t vectorBytes = size_t(slot.macroblocks) * 4;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(slot.lock);

    if (*cost < 0) {
        slot.reservationEnded.wait(
            guard, [&] { return slot.reservedBy == std::thread::id() || slot.reservedBy == me; });
        if (!slot.resultValid[e]) {
            counters_.fetchMisses.fetch_add(1, std::memory_order_relaxed);
            // x264 does not follow a missed intra fetch with a store of its own: no reservation.
            if (e != 0) slot.reservedBy = me;
            return;
        }
        guard.unlock();
        counters_.fetchHits.fetch_add(1, std::memory_order_relaxed);
        *cost = slot.frameCosts[e * 3];
        *aqCost = slot.frameCosts[e * 3 + 1];
        if (i > 0 && list0 && list0[0][0] == kNotSearched)
            std::memcpy(list0, slot.motionVectors[0][i - 1], vectorBytes);
        if (j == 0) {
            if (intraCount) *intraCount = slot.frameCosts[e * 3 + 2];
        } else if (list1 && list1[0][0] == kNotSearched) {
            std::memcpy(list1, slot.motionVectors[1][j - 1], vectorBytes);
        }
        std::memcpy(rowCosts, slot.rowCosts[e], size_t(slot.rows) * 4);
        std::memcpy(lowresCosts, slot.lowresCosts[e], size_t(slot.macroblocks) * 2);
        return;
    }

    // A store ends this thread's reservation; the intra result stored after a P result and a store
    // of late row costs hold none, so they wait for any other thread's reservation and never
    // overwrite a valid entry, which readers may be copying.
    const bool reserved = slot.reservedBy == me;
    if (!reserved) slot.reservationEnded.wait(guard, [&] { return slot.reservedBy == std::thread::id(); });
    if (!slot.resultValid[e]) {
        counters_.stores.fetch_add(1, std::memory_order_relaxed);
        slot.frameCosts[e * 3] = *cost;
        slot.frameCosts[e * 3 + 1] = *aqCost;
        if (i > 0 && list0 && !slot.motionValid[0][i - 1]) {
            std::memcpy(slot.motionVectors[0][i - 1], list0, vectorBytes);
            slot.motionValid[0][i - 1] = 1;
        }
        if (j == 0) {
            if (intraCount) slot.frameCosts[e * 3 + 2] = *intraCount;
        } else if (list1 && !slot.motionValid[1][j - 1]) {
            std::memcpy(slot.motionVectors[1][j - 1], list1, vectorBytes);
            slot.motionValid[1][j - 1] = 1;
        }
        std::memcpy(slot.rowCosts[e], rowCosts, size_t(slot.rows) * 4);
        std::memcpy(slot.lowresCosts[e], lowresCosts, size_t(slot.macroblocks) * 2);
        slot.resultValid[e] = 1;
    }
    if (reserved) {
        slot.reservedBy = std::thread::id();
        guard.unlock();
        slot.reservationEnded.notify_all();
    }
}

void FanoutX264Impl::FrameReleaseCallback(void* opaque, x264_t*, unsigned int picture) {
    static_cast<FanoutX264Impl*>(opaque)->FrameRelease(picture);
}

void FanoutX264Impl::LookaheadQueryCallback(void* opaque, unsigned int p0, unsigned int b, unsigned int p1,
                                            int* cost, int* aqCost, int* intraCount, int16_t (*list0)[2],
                                            int16_t (*list1)[2], int* rowCosts, uint16_t* lowresCosts, int,
                                            int, int) {
    static_cast<FanoutX264Impl*>(opaque)->LookaheadQuery(p0, b, p1, cost, aqCost, intraCount, list0, list1,
                                                         rowCosts, lowresCosts);
}

} // namespace Orvelle
