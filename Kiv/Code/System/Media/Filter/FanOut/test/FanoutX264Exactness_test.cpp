#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Media/Filter/FanOut/FanoutX264Impl.h"

using namespace Orvelle;

// The bytes each rung of a fan-out writes should depend only on its input and its settings, never
// on how the rungs' threads happen to run. What the rungs share is the lookahead cache: the first
// rung to ask for a lowres result computes and stores it, the others fetch it. The engine gives
// every rung the first rung's picture size, frame types, reference count and lookahead, and the
// rungs here differ only in rate, so every cached result is what each rung would compute itself:
// a rung coded alone (one encoder, on the caller's thread, without the cache) should give the
// bytes of that rung in the fan-out.
//
// The engine has no switch that runs several rungs one after another; its only serial path is a
// single encoder, which is the "alone" run below. Pictures whose layout the engine does not know
// (here NV12) are not copied ahead: each is coded by every rung before EncodeFrame returns, so the
// rungs go in lockstep instead of up to FanoutX264Impl::kPicturesAhead pictures apart. x264 holds
// chroma interleaved either way, so the lockstep run must give the bytes of the pipelined one.
//
// A rung that is handed a result must end as it would have after computing it: with the cache
// short of one of the computation's side effects (it once left out the search cost of each lowres
// vector, which a later result reusing the vectors reads), a rung's stream changed now and then
// from run to run and from the rung coded alone, with the macroblock tree on nearly every run.
// The intra costs a computation gives on the way are such a side effect: a rung that found a P
// result before the intra costs that came with it kept stale ones, and with x264's lookahead on a
// thread of its own (two threads per rung) that happened about one run in ten.
//
// VBV over x264's own frame threads is left out: there a single encoder alone already differs
// between runs, as x264's rate control reads the size estimates of the pictures its other
// threads are coding.

namespace {

constexpr int kFrames = 24;
constexpr int kRungs = 3;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> i420;
    std::vector<uint8_t> nv12;
};

// A texture that drifts and a bright square that moves across it: motion the lowres search finds,
// and a scene that changes enough for B-frames and changing rates.
Picture MakePicture(int width, int height, int n) {
    Picture picture{width, height, {}, {}};
    const size_t luma = size_t(width) * height;
    const size_t chroma = luma / 4;
    picture.i420.resize(luma + 2 * chroma);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 128 + 60 * std::sin((x + 3 * n) * 0.13) * std::cos((y - 2 * n) * 0.09) +
                       ((x / 8 + y / 8) % 2) * 18;
            const int side = height / 4;
            const int sx = (n * 5) % (width - side), sy = (n * 3) % (height - side);
            if (x >= sx && x < sx + side && y >= sy && y < sy + side) v = 230;
            picture.i420[size_t(y) * width + x] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    uint8_t* u = picture.i420.data() + luma;
    uint8_t* v = u + chroma;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            u[y * width / 2 + x] = uint8_t(128 + 40 * std::sin((x + n) * 0.21));
            v[y * width / 2 + x] = uint8_t(128 + 40 * std::cos((y - n) * 0.17));
        }
    picture.nv12.assign(picture.i420.begin(), picture.i420.begin() + ptrdiff_t(luma));
    for (size_t k = 0; k < chroma; ++k) {
        picture.nv12.push_back(u[k]);
        picture.nv12.push_back(v[k]);
    }
    return picture;
}

struct Configuration {
    const char* name;
    int width, height;
    int threads; // x264's threads within each rung
    int bframeAdaptive;
    int rcMethod;
    int rates[kRungs]; // kbit/s, or the rate factor with X264_RC_CRF
    bool macroblockTree;
    bool vbv;
};

const Configuration kConfigurations[] = {
    {"MacroblockTree320x180OneThreadEach",
     320,
     180,
     1,
     X264_B_ADAPT_FAST,
     X264_RC_ABR,
     {900, 450, 200},
     true,
     false},
    {"Abr320x180OneThreadEach", 320, 180, 1, X264_B_ADAPT_FAST, X264_RC_ABR, {900, 450, 200}, false, false},
    {"Crf256x144TrellisOneThreadEach",
     256,
     144,
     1,
     X264_B_ADAPT_TRELLIS,
     X264_RC_CRF,
     {20, 26, 33},
     false,
     false},
    {"Crf256x144TrellisThreeThreadsEach",
     256,
     144,
     3,
     X264_B_ADAPT_TRELLIS,
     X264_RC_CRF,
     {20, 26, 33},
     false,
     false},
    {"Vbv160x90OneThreadEach", 160, 90, 1, X264_B_ADAPT_FAST, X264_RC_ABR, {300, 150, 70}, false, true},
    {"Abr160x90TwoThreadsEach", 160, 90, 2, X264_B_ADAPT_FAST, X264_RC_ABR, {300, 150, 70}, false, false},
};

enum class Schedule {
    Plain,     // pipelined, left to the scheduler
    Disturbed, // all threads on one processor with busy helpers there, and rungs that yield
    Lockstep,  // every rung codes each picture before the next is given
};

// With Schedule::Disturbed, x264 logs each coded picture on the rung's thread: rungs 0 and 2 give the
// processor away there at different pictures, so the rungs change places in the pipeline often.
struct Yielder {
    int rung = 0;
    std::atomic<int> pictures{0};
    static void Log(void* opaque, int level, const char* format, va_list) {
        if (level != X264_LOG_DEBUG || std::strncmp(format, "frame=", 6) != 0) return;
        auto* self = static_cast<Yielder*>(opaque);
        const int n = self->pictures.fetch_add(1);
        if (self->rung == 1) return;
        const int times = (n * (self->rung + 3)) % 7;
        for (int k = 0; k < times; ++k)
            std::this_thread::yield();
    }
};

void DiscardLog(void*, int, const char*, va_list) {}

x264_param_t RungParams(const Configuration& c, int rung) {
    x264_param_t p;
    EXPECT_EQ(x264_param_default_preset(&p, "fast", nullptr), 0);
    p.i_csp = X264_CSP_I420;
    p.i_width = c.width;
    p.i_height = c.height;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 30;
    p.i_threads = c.threads;
    p.i_bframe = 3;
    p.i_bframe_adaptive = c.bframeAdaptive;
    p.i_keyint_max = 30;
    p.rc.i_lookahead = 20;
    p.rc.i_rc_method = c.rcMethod;
    if (c.rcMethod == X264_RC_CRF)
        p.rc.f_rf_constant = float(c.rates[rung]);
    else
        p.rc.i_bitrate = c.rates[rung];
    p.rc.b_mb_tree = c.macroblockTree;
    if (c.vbv) {
        p.rc.i_vbv_max_bitrate = c.rates[rung] * 3 / 2;
        p.rc.i_vbv_buffer_size = c.rates[rung];
    }
    p.i_log_level = X264_LOG_ERROR;
    p.pf_log = DiscardLog;
    p.b_annexb = 1;
    return p;
}

struct Streams : FanoutX264Callbacks {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<int> coded;
    explicit Streams(size_t n) : bytes(n), coded(n, 0) {}
    void WriteHeaders(unsigned int index, x264_nal_t* nals, int count, x264_param_t&) override {
        for (int k = 0; k < count; ++k)
            bytes.at(index).insert(bytes[index].end(), nals[k].p_payload,
                                   nals[k].p_payload + nals[k].i_payload);
    }
    int WriteNAL(unsigned int index, x264_nal_t* nals, int, int size, x264_picture_t&) override {
        bytes.at(index).insert(bytes[index].end(), nals[0].p_payload, nals[0].p_payload + size);
        ++coded[index];
        return 0;
    }
    void StreamComplete(unsigned int, float, float, float, float) override {}
};

// Confines the calling thread, and so every thread it starts, to one processor it may use, with
// two threads spinning there; undone on destruction.
class CrowdedProcessor {
public:
    CrowdedProcessor() {
        pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved_))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
        for (int k = 0; k < 2; ++k)
            spinners_.emplace_back([this] {
                uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~CrowdedProcessor() {
        stop_.store(true);
        for (std::thread& spinner : spinners_)
            spinner.join();
        pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
    }

private:
    cpu_set_t saved_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sink_{0};
    std::vector<std::thread> spinners_;
};

// Codes the rungs listed (indices into the configuration's rates) as one fan-out.
std::vector<std::vector<uint8_t>> Encode(const Configuration& c, const std::vector<Picture>& input,
                                         const std::vector<int>& rungs, Schedule run) {
    std::unique_ptr<CrowdedProcessor> crowded;
    if (run == Schedule::Disturbed) crowded = std::make_unique<CrowdedProcessor>();
    std::vector<Yielder> yielders(rungs.size());
    std::vector<x264_param_t> params;
    for (size_t r = 0; r < rungs.size(); ++r) {
        x264_param_t p = RungParams(c, rungs[r]);
        if (run == Schedule::Lockstep) p.i_csp = X264_CSP_NV12;
        if (run == Schedule::Disturbed) {
            yielders[r].rung = rungs[r];
            p.i_log_level = X264_LOG_DEBUG;
            p.pf_log = Yielder::Log;
            p.p_log_private = &yielders[r];
        }
        params.push_back(p);
    }
    Streams streams(rungs.size());
    FanoutX264* engine = FanoutX264::CreateInstance(PerformanceTuning{}, nullptr);
    engine->RegisterCallback(streams);
    engine->OpenEncoders(unsigned(rungs.size()), params.data());
    for (const Picture& picture : input) {
        CVideoSample sample;
        x264_picture_t layout;
        if (run == Schedule::Lockstep) {
            // The planes come with the template; the engine does not know the layout's size.
            x264_picture_init(&layout);
            uint8_t* data = const_cast<uint8_t*>(picture.nv12.data());
            layout.img.i_plane = 2;
            layout.img.plane[0] = data;
            layout.img.plane[1] = data + size_t(picture.width) * picture.height;
            layout.img.i_stride[0] = layout.img.i_stride[1] = picture.width;
            sample.pictureTemplate = &layout;
        } else {
            sample.pixelData = picture.i420.data();
            sample.length = int32_t(picture.i420.size());
        }
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();
    engine->Release();
    for (size_t r = 0; r < rungs.size(); ++r)
        EXPECT_EQ(streams.coded[r], kFrames) << "rung " << rungs[r];
    return streams.bytes;
}

// Where two streams part, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const auto parted = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(parted.first - a.begin());
}

class FanoutX264Exactness : public testing::TestWithParam<Configuration> {};

} // namespace

TEST_P(FanoutX264Exactness, EveryRungIsTheSameWhateverTheSchedule) {
    const Configuration& c = GetParam();
    std::vector<Picture> input;
    for (int n = 0; n < kFrames; ++n)
        input.push_back(MakePicture(c.width, c.height, n));
    const std::vector<int> all{0, 1, 2};

    const auto reference = Encode(c, input, all, Schedule::Plain);
    ASSERT_EQ(reference.size(), size_t(kRungs));
    EXPECT_NE(reference[0], reference[1]);
    EXPECT_NE(reference[1], reference[2]);

    const struct {
        const char* what;
        Schedule run;
    } again[] = {{"plain, again", Schedule::Plain},
                 {"on one crowded processor", Schedule::Disturbed},
                 {"in lockstep", Schedule::Lockstep}};
    for (const auto& other : again) {
        const auto streams = Encode(c, input, all, other.run);
        for (int r = 0; r < kRungs; ++r)
            EXPECT_TRUE(streams[r] == reference[r])
                << "rung " << r << " " << other.what << ": " << FirstDifference(streams[r], reference[r]);
    }

    // The cache hands each rung what it would have computed itself.
    for (int r = 0; r < kRungs; ++r) {
        const auto alone = Encode(c, input, {r}, Schedule::Plain);
        EXPECT_TRUE(alone[0] == reference[r])
            << "rung " << r << " alone: " << FirstDifference(alone[0], reference[r]);
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, FanoutX264Exactness, testing::ValuesIn(kConfigurations),
                         [](const testing::TestParamInfo<Configuration>& info) {
                             return std::string(info.param.name);
                         });
