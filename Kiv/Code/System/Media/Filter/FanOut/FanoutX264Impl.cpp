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

void FanoutX264Impl::StartRungs() {
    stopping_ = false;
    posted_ = delivered_ = 0;
    uint32_t open = 0;
    for (uint32_t i = 0; i < encoderCount_; ++i)
        open += encoders_[i] ? 1 : 0;
    if (open < 2) return;
    inputs_.assign(kPicturesAhead, Input{});
    for (uint32_t i = 0; i < encoderCount_; ++i) {
        if (!encoders_[i]) continue;
        auto rung = std::make_unique<Rung>();
        rung->index = i;
        Rung* r = rung.get();
        rungs_.push_back(std::move(rung));
        r->thread = std::thread([this, r] { RunRung(*r); });
    }
}

void FanoutX264Impl::StopRungs() {
    if (rungs_.empty()) return;
    {
        std::lock_guard<std::mutex> guard(pipeLock_);
        stopping_ = true;
    }
    jobPosted_.notify_all();
    // The jobs posted are coded first; what they gave is still delivered.
    for (auto& rung : rungs_)
        rung->thread.join();
    DeliverJobs(posted_, false);
    rungs_.clear();
    inputs_.clear();
}

void FanoutX264Impl::RunRung(Rung& rung) {
    x264_t* encoder = encoders_[rung.index];
    bool failed = false;
    const auto keep = [](std::deque<Output>& made, uint64_t job, int size, x264_nal_t* nals, int count,
                         const x264_picture_t& out) {
        // The NAL units lie one after another in the encoder's buffer, which its next call reuses.
        Output output;
        output.job = job;
        output.size = size;
        output.bytes.assign(nals[0].p_payload, nals[0].p_payload + size);
        output.nals.assign(nals, nals + count);
        for (x264_nal_t& nal : output.nals)
            nal.p_payload = output.bytes.data() + (nal.p_payload - nals[0].p_payload);
        output.out = out;
        made.push_back(std::move(output));
    };
    for (;;) {
        uint64_t job = 0;
        Input* input = nullptr;
        {
            std::unique_lock<std::mutex> guard(pipeLock_);
            jobPosted_.wait(guard, [&] { return stopping_ || rung.completed < posted_; });
            if (rung.completed >= posted_) return;
            job = rung.completed;
            input = &inputs_[job % kPicturesAhead];
        }
        std::deque<Output> made;
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        if (!input->drain) {
            const int size = x264_encoder_encode(encoder, &nals, &count, &input->picture, &out);
            if (size > 0) keep(made, job, size, nals, count, out);
        } else {
            // An encoder in error would never drain.
            while (!failed && x264_encoder_delayed_frames(encoder) != 0) {
                const int size = x264_encoder_encode(encoder, &nals, &count, nullptr, &out);
                if (size < 0) failed = true;
                if (size > 0) keep(made, job, size, nals, count, out);
            }
        }
        {
            std::lock_guard<std::mutex> guard(pipeLock_);
            for (Output& output : made)
                rung.outputs.push_back(std::move(output));
            ++rung.completed;
        }
        jobDone_.notify_all();
    }
}

FanoutX264Impl::Input& FanoutX264Impl::NextInput() {
    // The slot was last used kPicturesAhead jobs ago.
    if (posted_ >= uint64_t(kPicturesAhead)) DeliverJobs(posted_ - kPicturesAhead + 1, true);
    return inputs_[posted_ % kPicturesAhead];
}

void FanoutX264Impl::Post() {
    {
        std::lock_guard<std::mutex> guard(pipeLock_);
        ++posted_;
    }
    jobPosted_.notify_all();
}

void FanoutX264Impl::DeliverJobs(uint64_t upTo, bool wait) {
    std::vector<std::deque<Output>> taken(rungs_.size());
    while (delivered_ < upTo) {
        {
            std::unique_lock<std::mutex> guard(pipeLock_);
            const auto done = [&] {
                for (const auto& rung : rungs_)
                    if (rung->completed <= delivered_) return false;
                return true;
            };
            if (wait)
                jobDone_.wait(guard, done);
            else if (!done())
                return;
            for (size_t r = 0; r < rungs_.size(); ++r) {
                std::deque<Output>& outputs = rungs_[r]->outputs;
                while (!outputs.empty() && outputs.front().job == delivered_) {
                    taken[r].push_back(std::move(outputs.front()));
                    outputs.pop_front();
                }
            }
        }
        ++delivered_;
        for (size_t r = 0; r < rungs_.size(); ++r) {
            for (Output& output : taken[r])
                Deliver(rungs_[r]->index, output.size, output.nals.data(), int(output.nals.size()),
                        output.out);
            taken[r].clear();
        }
    }
}

void FanoutX264Impl::EncodeDirect(x264_picture_t& in) {
    for (uint32_t i = 0; i < encoderCount_; ++i) {
        if (!encoders_[i]) continue;
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        const int size = x264_encoder_encode(encoders_[i], &nals, &count, &in, &out);
        if (size > 0) Deliver(i, size, nals, count, out);
    }
}

void FanoutX264Impl::FlushDirect() {
    for (uint32_t i = 0; i < encoderCount_; ++i) {
        while (encoders_[i] && x264_encoder_delayed_frames(encoders_[i]) != 0) {
            x264_nal_t* nals = nullptr;
            int count = 0;
            x264_picture_t out;
            const int size = x264_encoder_encode(encoders_[i], &nals, &count, nullptr, &out);
            if (size < 0) break; // an encoder in error would never drain
            if (size > 0) Deliver(i, size, nals, count, out);
        }
    }
}

void FanoutX264Impl::RegisterCallback(FanoutX264Callbacks& callbacks) {
    callbacks_ = &callbacks;
}

void FanoutX264Impl::OpenEncoders(unsigned int count, x264_param_t* params) {
    if (count == 0 || !params) return;
    StopRungs();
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
    StartRungs();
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
    size_t bytes = 0; // what x264 reads of the picture; 0: a layout not known here
    switch (colourSpace_ & X264_CSP_MASK) {
    case X264_CSP_I420:
        bytes = size_t(s) * 3 / 2;
        break;
    case X264_CSP_I422:
        bytes = size_t(s) * 2;
        break;
    case X264_CSP_BGR:
        bytes = size_t(s) * 3;
        break;
    default:
        break;
    }
    Input* ahead = nullptr;
    uint8_t* data = const_cast<uint8_t*>(picture.pixelData);
    if (!rungs_.empty() && bytes > 0 && data) {
        // The encoders read the picture after this returns: they get a copy.
        ahead = &NextInput();
        const size_t given = picture.length > 0 ? std::min(bytes, size_t(picture.length)) : bytes;
        ahead->pixels.resize(bytes);
        std::memcpy(ahead->pixels.data(), data, given);
        std::memset(ahead->pixels.data() + given, 0, bytes - given);
        data = ahead->pixels.data();
    }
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
    if (rungs_.empty()) {
        EncodeDirect(in);
        return;
    }
    if (!ahead) {
        // Pictures that cannot be copied are coded before the caller has them back.
        ahead = &NextInput();
        ahead->pixels.clear();
    }
    ahead->picture = in;
    ahead->drain = false;
    Post();
    if (ahead->pixels.empty())
        DeliverJobs(posted_, true);
    else
        DeliverJobs(posted_, false);
}

void FanoutX264Impl::Deliver(unsigned int index, int size, x264_nal_t* nals, int count, x264_picture_t& out) {
    if (callbacks_) callbacks_->WriteNAL(index, nals, count, size, out);
}

void FanoutX264Impl::Flush() {
    if (rungs_.empty()) {
        FlushDirect();
        return;
    }
    Input& drain = NextInput();
    drain.drain = true;
    Post();
    DeliverJobs(posted_, true);
}

void FanoutX264Impl::Close() {
    StopRungs();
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
                                    uint16_t* lowresCosts, int* list0Costs, int* list1Costs) {
    PoolBuffer& slot = SlotOf(b);
    const unsigned int i = b - p0;
    const unsigned int j = p1 - b;
    // Results the cache has no room for are computed by each encoder on its own.
    if (!slot.HasCache() || i >= PoolBuffer::kDistances || j >= PoolBuffer::kDistances) return;
    const unsigned int e = i * PoolBuffer::kDistances + j;
    const size_t vectorBytes = size_t(slot.macroblocks) * 4;
    const size_t vectorCostBytes = size_t(slot.macroblocks) * sizeof(int32_t);
    // The vectors of a list and their costs go together, so that a later result reusing fetched
    // vectors reads the costs their search gave.
    const auto fetchVectors = [&](int list, unsigned int d, int16_t(*vectors)[2], int* costs) {
        std::memcpy(vectors, slot.motionVectors[list][d], vectorBytes);
        if (costs) std::memcpy(costs, slot.motionCosts[list][d], vectorCostBytes);
    };
    const auto storeVectors = [&](int list, unsigned int d, const int16_t(*vectors)[2], const int* costs) {
        std::memcpy(slot.motionVectors[list][d], vectors, vectorBytes);
        if (costs)
            std::memcpy(slot.motionCosts[list][d], costs, vectorCostBytes);
        else
            std::memset(slot.motionCosts[list][d], 0, vectorCostBytes);
        slot.motionValid[list][d] = 1;
    };
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(slot.lock);

    if (*cost < 0) {
        slot.reservationEnded.wait(
            guard, [&] { return slot.reservedBy == std::thread::id() || slot.reservedBy == me; });
        if (!slot.resultValid[e]) {
            counters_.fetchMisses.fetch_add(1, std::memory_order_relaxed);
            // x264 does not follow a missed intra fetch with a store of its own: no reservation.
            if (e != 0) {
                slot.reservedBy = me;
                slot.reservedEntry = int(e);
            }
            return;
        }
        guard.unlock();
        counters_.fetchHits.fetch_add(1, std::memory_order_relaxed);
        *cost = slot.frameCosts[e * 3];
        *aqCost = slot.frameCosts[e * 3 + 1];
        if (i > 0 && list0 && list0[0][0] == kNotSearched) fetchVectors(0, i - 1, list0, list0Costs);
        if (j == 0) {
            if (intraCount) *intraCount = slot.frameCosts[e * 3 + 2];
        } else if (list1 && list1[0][0] == kNotSearched) {
            fetchVectors(1, j - 1, list1, list1Costs);
        }
        std::memcpy(rowCosts, slot.rowCosts[e], size_t(slot.rows) * 4);
        std::memcpy(lowresCosts, slot.lowresCosts[e], size_t(slot.macroblocks) * 2);
        return;
    }

    // The store of the result a thread reserved ends its reservation; the intra costs its
    // computation gave come just before, under the same reservation, so no one finds the result
    // without them. Stores without a reservation (a result computed although the cache held it,
    // as it lacked the intra costs) wait for any other thread's reservation and never overwrite a
    // valid entry, which readers may be copying.
    const bool reserved = slot.reservedBy == me;
    if (!reserved) slot.reservationEnded.wait(guard, [&] { return slot.reservedBy == std::thread::id(); });
    if (!slot.resultValid[e]) {
        counters_.stores.fetch_add(1, std::memory_order_relaxed);
        slot.frameCosts[e * 3] = *cost;
        slot.frameCosts[e * 3 + 1] = *aqCost;
        if (i > 0 && list0 && !slot.motionValid[0][i - 1]) storeVectors(0, i - 1, list0, list0Costs);
        if (j == 0) {
            if (intraCount) slot.frameCosts[e * 3 + 2] = *intraCount;
        } else if (list1 && !slot.motionValid[1][j - 1]) {
            storeVectors(1, j - 1, list1, list1Costs);
        }
        std::memcpy(slot.rowCosts[e], rowCosts, size_t(slot.rows) * 4);
        std::memcpy(slot.lowresCosts[e], lowresCosts, size_t(slot.macroblocks) * 2);
        slot.resultValid[e] = 1;
    }
    if (reserved && int(e) == slot.reservedEntry) {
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
                                            int, int, int* list0Costs, int* list1Costs) {
    static_cast<FanoutX264Impl*>(opaque)->LookaheadQuery(p0, b, p1, cost, aqCost, intraCount, list0, list1,
                                                         rowCosts, lowresCosts, list0Costs, list1Costs);
}

} // namespace Orvelle
