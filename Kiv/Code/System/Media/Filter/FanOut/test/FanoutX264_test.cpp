#include <dlfcn.h>
#include <malloc.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Media/Filter/FanOut/FanoutX264Impl.h"

using namespace Orvelle;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 192;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivfanout.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string& name) const {
        return std::filesystem::path(path_) / name;
    }

private:
    std::string path_;
};

// Moving texture and a moving bright square: consecutive frames differ clearly, so a decoder
// that shows frames out of order fails the per-frame comparison.
std::vector<uint8_t> MakeFrame(int n) {
    std::vector<uint8_t> frame(kFrameBytes);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double v = 128 + 60 * std::sin((x + 3 * n) * 0.11) * std::cos((y - 2 * n) * 0.07) +
                       ((x / 8 + y / 8) % 2) * 20;
            const int sx = (n * 7) % (kWidth - 48), sy = (n * 5) % (kHeight - 48);
            if (x >= sx && x < sx + 48 && y >= sy && y < sy + 48) v = 235;
            frame[size_t(y) * kWidth + x] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    uint8_t* u = frame.data() + kWidth * kHeight;
    uint8_t* v = u + kWidth * kHeight / 4;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            u[y * kWidth / 2 + x] = uint8_t(128 + 40 * std::sin((x + n) * 0.2));
            v[y * kWidth / 2 + x] = uint8_t(128 + 40 * std::cos((y - n) * 0.15));
        }
    return frame;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sse = 0;
    for (size_t i = 0; i < n; ++i)
        sse += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    if (sse == 0) return 100;
    return 10 * std::log10(255.0 * 255.0 * double(n) / sse);
}

// x264 measures PSNR and SSIM only when it logs at the info level; its log is not wanted here.
void DiscardLog(void*, int, const char*, va_list) {}

x264_param_t BaseParams(int kbps) {
    x264_param_t p;
    EXPECT_EQ(x264_param_default_preset(&p, "fast", nullptr), 0);
    p.i_csp = X264_CSP_I420;
    p.i_width = kWidth;
    p.i_height = kHeight;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 30;
    p.i_threads = 2;
    p.i_bframe = 3;
    p.rc.i_lookahead = 20;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kbps;
    p.i_log_level = X264_LOG_INFO;
    p.pf_log = DiscardLog;
    p.b_annexb = 1;
    p.analyse.b_psnr = 1;
    return p;
}

struct Collected : FanoutX264Callbacks {
    struct Variant {
        std::vector<uint8_t> stream;
        std::vector<uint8_t> coded; // coded pictures only
        std::vector<int> types;     // x264 picture types in output order
        std::vector<int64_t> pts;
        bool headers = false;
        float stats[4] = {-7, -7, -7, -7};
        bool complete = false;
    };
    std::vector<Variant> variants;
    explicit Collected(size_t n) : variants(n) {}
    void WriteHeaders(unsigned int index, x264_nal_t* nals, int count, x264_param_t&) override {
        for (int k = 0; k < count; ++k)
            variants.at(index).stream.insert(variants[index].stream.end(), nals[k].p_payload,
                                             nals[k].p_payload + nals[k].i_payload);
        variants[index].headers = true;
    }
    int WriteNAL(unsigned int index, x264_nal_t* nals, int, int size, x264_picture_t& out) override {
        auto& v = variants.at(index);
        v.stream.insert(v.stream.end(), nals[0].p_payload, nals[0].p_payload + size);
        v.coded.insert(v.coded.end(), nals[0].p_payload, nals[0].p_payload + size);
        v.types.push_back(out.i_type);
        v.pts.push_back(out.i_pts);
        return 0;
    }
    void StreamComplete(unsigned int index, float ssim, float average, float global, float kbps) override {
        auto& v = variants.at(index);
        v.stats[0] = ssim;
        v.stats[1] = average;
        v.stats[2] = global;
        v.stats[3] = kbps;
        v.complete = true;
    }
};

int RunQuiet(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RequireFfmpeg() {
    ASSERT_EQ(RunQuiet("ffmpeg -version"), 0) << "ffmpeg (scripts/debian-packages.txt) is needed";
}

struct EngineDeleter {
    void operator()(FanoutX264* engine) const { engine->Release(); }
};
using Engine = std::unique_ptr<FanoutX264Impl, EngineDeleter>;
Engine MakeEngine() {
    return Engine(static_cast<FanoutX264Impl*>(FanoutX264::CreateInstance(PerformanceTuning{}, nullptr)));
}

} // namespace

// One input coded at three bit rates: every stream decodes to the whole input in order, at a
// quality that follows its bit rate, with the same picture types, and the lookahead was shared.
TEST(FanoutX264Engine, VariantsDecodeInOrderWithSharedLookahead) {
    RequireFfmpeg();
    TempDir dir;
    constexpr int kFrames = 60;
    const int rates[] = {1500, 600, 250};
    const double minPsnr[] = {34, 30, 26};
    std::vector<x264_param_t> params;
    for (int kbps : rates)
        params.push_back(BaseParams(kbps));
    Collected collected(3);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(3, params.data());
    std::vector<std::vector<uint8_t>> source;
    for (int n = 0; n < kFrames; ++n) {
        source.push_back(MakeFrame(n));
        CVideoSample sample;
        sample.pixelData = source.back().data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();

    const auto& counters = engine->GetCounters();
    EXPECT_GT(counters.fetchHits.load(), 0u);
    EXPECT_GT(counters.stores.load(), 0u);
    // Each result is computed once and fetched by the two other encoders.
    EXPECT_GE(counters.fetchHits.load(), counters.stores.load());
    EXPECT_EQ(counters.slotsTakenWhileHeld.load(), 0u);

    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const auto& variant = collected.variants[v];
        ASSERT_TRUE(variant.headers);
        ASSERT_TRUE(variant.complete);
        EXPECT_EQ(variant.types, collected.variants[0].types) << "picture types differ between variants";
        EXPECT_GT(variant.stats[1], minPsnr[v] - 3);
        EXPECT_GT(variant.stats[3], 0);
        EXPECT_EQ(variant.stats[0], 0) << "SSIM is not measured: its output keeps its start value";
        const auto h264 = dir / ("v" + std::to_string(v) + ".h264");
        const auto yuv = dir / ("v" + std::to_string(v) + ".yuv");
        std::ofstream(h264, std::ios::binary)
            .write(reinterpret_cast<const char*>(variant.stream.data()),
                   std::streamsize(variant.stream.size()));
        ASSERT_EQ(RunQuiet("ffmpeg -nostdin -y -i " + h264.string() + " -f rawvideo -pix_fmt yuv420p " +
                           yuv.string()),
                  0);
        std::ifstream in(yuv, std::ios::binary);
        std::vector<uint8_t> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(decoded.size(), kFrameBytes * kFrames);
        for (int n = 0; n < kFrames; ++n) {
            const uint8_t* frame = decoded.data() + kFrameBytes * n;
            const double own = Psnr(frame, source[n].data(), kWidth * kHeight);
            EXPECT_GT(own, minPsnr[v]) << "frame " << n;
            if (n + 1 < kFrames) {
                EXPECT_GT(own, Psnr(frame, source[n + 1].data(), kWidth * kHeight)) << "frame " << n;
            }
            if (n > 0) {
                EXPECT_GT(own, Psnr(frame, source[n - 1].data(), kWidth * kHeight)) << "frame " << n;
            }
        }
    }
    EXPECT_GT(collected.variants[0].stats[3], collected.variants[2].stats[3]);
    int bFrames = 0;
    for (int type : collected.variants[0].types)
        bFrames += IS_X264_TYPE_B(type);
    EXPECT_GT(bFrames, 0) << "the input should give B-frames, so that B results are shared too";
}

// The engine brings every encoder in line with the first block and with what the cache holds.
TEST(FanoutX264Engine, ParametersAreUnified) {
    struct Case {
        int bframes, ref, lookahead, keyint1;
        int wantBframes, wantRef, wantLookahead, wantAdapt;
    };
    const Case cases[] = {
        {5, 16, 250, 250, 3, 10, 60, X264_B_ADAPT_FAST},
        {2, 3, 0, 250, 0, 1, 0, X264_B_ADAPT_NONE},
        {3, 2, 30, 48, 3, 2, 30, X264_B_ADAPT_FAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookahead);
        x264_param_t params[2] = {BaseParams(800), BaseParams(400)};
        params[0].i_bframe = c.bframes;
        params[0].i_frame_reference = c.ref;
        params[0].rc.i_lookahead = c.lookahead;
        params[0].i_keyint_max = 250;
        params[1].i_keyint_max = c.keyint1;
        params[1].i_width = 64; // taken from the first block
        auto engine = MakeEngine();
        engine->OpenEncoders(2, params);
        for (const auto& p : params) {
            EXPECT_EQ(p.i_bframe, c.wantBframes);
            EXPECT_EQ(p.i_frame_reference, c.wantRef);
            EXPECT_EQ(p.i_keyint_max, 250);
            EXPECT_EQ(p.i_width, kWidth);
            EXPECT_EQ(p.b_preanalysis, 0);
            EXPECT_EQ(p.i_bframe_adaptive, c.wantAdapt);
            EXPECT_EQ(p.pf_lookahead_query != nullptr, c.lookahead != 0);
            EXPECT_NE(p.pf_frame_release, nullptr);
        }
        EXPECT_EQ(params[0].rc.i_lookahead, c.wantLookahead);
    }
}

// Frames without a duration advance by one frame in the time base.
TEST(FanoutX264Engine, DefaultDurationFollowsTimeBase) {
    const struct {
        uint32_t timebaseNum, timebaseDen;
        int64_t step;
    } cases[] = {{1001, 30000, 1}, {1, 90000, 3003}};
    for (const auto& c : cases) {
        x264_param_t p = BaseParams(500);
        p.i_fps_num = 30000;
        p.i_fps_den = 1001;
        p.i_timebase_num = c.timebaseNum;
        p.i_timebase_den = c.timebaseDen;
        p.i_bframe = 0;
        Collected collected(1);
        auto engine = MakeEngine();
        engine->RegisterCallback(collected);
        engine->OpenEncoders(1, &p);
        EXPECT_EQ(engine->DefaultFrameDuration(), uint64_t(c.step));
        const auto frame = MakeFrame(0);
        CVideoSample sample;
        sample.pixelData = frame.data();
        for (int n = 0; n < 5; ++n)
            engine->EncodeFrame(sample);
        engine->Flush();
        ASSERT_EQ(collected.variants[0].pts.size(), 5u);
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(collected.variants[0].pts[n], n * c.step);
    }
}

// Far more pictures than the pool has slots, with threaded encoders releasing pictures while the
// caller takes slots: no slot is handed out while an encoder still holds it, every picture comes
// out, and a second Close does nothing.
TEST(FanoutX264Engine, PoolRecyclesSlotsOnlyWhenReleased) {
    constexpr int kFrames = 300;
    x264_param_t params[2] = {BaseParams(300), BaseParams(150)};
    for (auto& p : params) {
        p.i_threads = 4;
        p.i_sync_lookahead = 8;
        p.rc.i_lookahead = 40;
    }
    Collected collected(2);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(2, params);
    for (int n = 0; n < kFrames; ++n) {
        const auto frame = MakeFrame(n % 17);
        CVideoSample sample;
        sample.pixelData = frame.data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();
    engine->Close();
    EXPECT_EQ(engine->GetCounters().slotsTakenWhileHeld.load(), 0u);
    for (const auto& v : collected.variants)
        EXPECT_EQ(v.types.size(), size_t(kFrames));
}

// What x264 hands the lookahead cache for one result, or receives from it.
struct Buffers {
    int cost = -1, aq = -1, intra = -1;
    std::vector<int16_t> list0, list1;
    std::vector<int> costs0, costs1; // the search cost of each vector
    std::vector<int> rowCosts;
    std::vector<uint16_t> lowres;
    Buffers(int mbs, int rows)
        : list0(mbs * 2, 0x7FFF), list1(mbs * 2, 0x7FFF), costs0(mbs, -1), costs1(mbs, -1),
          rowCosts(rows, -1), lowres(mbs) {}
    int16_t (*L0())[2] { return reinterpret_cast<int16_t(*)[2]>(list0.data()); }
    int16_t (*L1())[2] { return reinterpret_cast<int16_t(*)[2]>(list1.data()); }
};

// Two single-threaded encoders of one picture size with a long lookahead, fed twelve pictures:
// within the lookahead, so no lowres question has been asked yet.
Engine TwoEncodersWithinTheirLookahead() {
    x264_param_t params[2] = {BaseParams(300), BaseParams(150)};
    for (auto& p : params) {
        p.i_threads = 1;
        p.rc.i_lookahead = 60;
    }
    auto engine = MakeEngine();
    engine->OpenEncoders(2, params);
    static const auto frame = MakeFrame(0); // outlives the engine's copies ahead
    CVideoSample sample;
    sample.pixelData = frame.data();
    for (int n = 0; n < 12; ++n)
        engine->EncodeFrame(sample);
    return engine;
}

// Two encoders asking about the same P result at once: one computes, the other waits and
// receives the first one's result; a later B result adds only its list-1 vectors.
TEST(FanoutX264Engine, LookaheadCacheSharesOneComputation) {
    auto engine = TwoEncodersWithinTheirLookahead();

    const int mbs = (kWidth / 16) * (kHeight / 16), rows = kHeight / 16;
    Buffers first(mbs, rows), second(mbs, rows);
    engine->LookaheadQuery(9, 10, 10, &first.cost, &first.aq, &first.intra, first.L0(), nullptr,
                           first.rowCosts.data(), first.lowres.data());
    ASSERT_LT(first.cost, 0) << "nothing cached yet: a miss";
    // The second question waits for the first one's store.
    auto waiting = std::async(std::launch::async, [&] {
        engine->LookaheadQuery(9, 10, 10, &second.cost, &second.aq, &second.intra, second.L0(), nullptr,
                               second.rowCosts.data(), second.lowres.data(), second.costs0.data(), nullptr);
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    first.cost = 1234;
    first.aq = 1200;
    first.intra = 7;
    for (int m = 0; m < mbs; ++m) {
        first.list0[m * 2] = int16_t(m);
        first.list0[m * 2 + 1] = int16_t(-m);
        first.lowres[m] = uint16_t(m * 3);
        first.costs0[m] = 1000 + m;
    }
    for (int r = 0; r < rows; ++r)
        first.rowCosts[r] = r * 11;
    engine->LookaheadQuery(9, 10, 10, &first.cost, &first.aq, &first.intra, first.L0(), nullptr,
                           first.rowCosts.data(), first.lowres.data(), first.costs0.data(), nullptr);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(second.cost, 1234);
    EXPECT_EQ(second.aq, 1200);
    EXPECT_EQ(second.intra, 7);
    EXPECT_EQ(second.list0, first.list0);
    EXPECT_EQ(second.costs0, first.costs0) << "the vectors come with their search costs";
    EXPECT_EQ(second.rowCosts, first.rowCosts);
    EXPECT_EQ(second.lowres, first.lowres);

    // A caller with vectors of its own keeps them and still receives the costs.
    Buffers own(mbs, rows);
    std::fill(own.list0.begin(), own.list0.end(), 5);
    std::fill(own.costs0.begin(), own.costs0.end(), 6);
    engine->LookaheadQuery(9, 10, 10, &own.cost, &own.aq, &own.intra, own.L0(), nullptr, own.rowCosts.data(),
                           own.lowres.data(), own.costs0.data(), nullptr);
    EXPECT_EQ(own.cost, 1234);
    EXPECT_EQ(own.list0, std::vector<int16_t>(mbs * 2, 5));
    EXPECT_EQ(own.costs0, std::vector<int>(mbs, 6));

    // B result (9, 10, 12) after the P result: the cached list-0 vectors of distance 1 stay.
    Buffers b(mbs, rows);
    engine->LookaheadQuery(9, 10, 12, &b.cost, &b.aq, nullptr, b.L0(), b.L1(), b.rowCosts.data(),
                           b.lowres.data());
    ASSERT_LT(b.cost, 0);
    b.cost = 99;
    b.aq = 98;
    std::fill(b.list0.begin(), b.list0.end(), 42);
    std::fill(b.list1.begin(), b.list1.end(), 17);
    std::fill(b.costs0.begin(), b.costs0.end(), 43);
    std::fill(b.costs1.begin(), b.costs1.end(), 18);
    engine->LookaheadQuery(9, 10, 12, &b.cost, &b.aq, nullptr, b.L0(), b.L1(), b.rowCosts.data(),
                           b.lowres.data(), b.costs0.data(), b.costs1.data());
    Buffers later(mbs, rows);
    engine->LookaheadQuery(9, 10, 12, &later.cost, &later.aq, nullptr, later.L0(), later.L1(),
                           later.rowCosts.data(), later.lowres.data(), later.costs0.data(),
                           later.costs1.data());
    EXPECT_EQ(later.cost, 99);
    EXPECT_EQ(later.list0, first.list0);
    EXPECT_EQ(later.list1, std::vector<int16_t>(mbs * 2, 17));
    EXPECT_EQ(later.costs0, first.costs0);
    EXPECT_EQ(later.costs1, std::vector<int>(mbs, 18));
    EXPECT_EQ(later.intra, -1) << "a B result does not touch the intra count";

    // An intra miss leaves no reservation behind: another thread is answered at once.
    Buffers intra(mbs, rows);
    engine->LookaheadQuery(10, 10, 10, &intra.cost, &intra.aq, &intra.intra, nullptr, nullptr,
                           intra.rowCosts.data(), intra.lowres.data());
    EXPECT_LT(intra.cost, 0);
    auto other = std::async(std::launch::async, [&] {
        Buffers again(mbs, rows);
        engine->LookaheadQuery(9, 10, 10, &again.cost, &again.aq, &again.intra, again.L0(), nullptr,
                               again.rowCosts.data(), again.lowres.data());
        return again.cost;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(other.get(), 1234);
}

// A computation that also gave the picture's intra costs stores them just before its result, under
// the reservation its miss took: another thread asking for the result still waits, and then finds
// the intra costs with it. Had the intra store ended the reservation, that thread would miss and
// compute the result again, and an encoder answered between the two stores would end without the
// intra costs its own computation gives.
TEST(FanoutX264Engine, LookaheadIntraCostsComeBeforeTheResult) {
    auto engine = TwoEncodersWithinTheirLookahead();

    const int mbs = (kWidth / 16) * (kHeight / 16), rows = kHeight / 16;
    Buffers result(mbs, rows), intra(mbs, rows);
    engine->LookaheadQuery(9, 10, 10, &result.cost, &result.aq, &result.intra, result.L0(), nullptr,
                           result.rowCosts.data(), result.lowres.data());
    ASSERT_LT(result.cost, 0);
    intra.cost = 5000;
    intra.aq = 4900;
    intra.intra = 30;
    for (int m = 0; m < mbs; ++m)
        intra.lowres[m] = uint16_t(m * 5 + 1);
    for (int r = 0; r < rows; ++r)
        intra.rowCosts[r] = r * 7 + 2;
    engine->LookaheadQuery(10, 10, 10, &intra.cost, &intra.aq, &intra.intra, nullptr, nullptr,
                           intra.rowCosts.data(), intra.lowres.data());

    Buffers found(mbs, rows), foundIntra(mbs, rows);
    auto other = std::async(std::launch::async, [&] {
        engine->LookaheadQuery(9, 10, 10, &found.cost, &found.aq, &found.intra, found.L0(), nullptr,
                               found.rowCosts.data(), found.lowres.data(), found.costs0.data(), nullptr);
        if (found.cost >= 0)
            engine->LookaheadQuery(10, 10, 10, &foundIntra.cost, &foundIntra.aq, &foundIntra.intra, nullptr,
                                   nullptr, foundIntra.rowCosts.data(), foundIntra.lowres.data());
    });
    ASSERT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "answered between the intra costs and the result: cost " << found.cost;
    result.cost = 1234;
    result.aq = 1200;
    result.intra = 7;
    for (int m = 0; m < mbs; ++m) {
        result.list0[m * 2] = int16_t(m);
        result.list0[m * 2 + 1] = 0;
        result.costs0[m] = 100 + m;
        result.lowres[m] = uint16_t(m);
    }
    engine->LookaheadQuery(9, 10, 10, &result.cost, &result.aq, &result.intra, result.L0(), nullptr,
                           result.rowCosts.data(), result.lowres.data(), result.costs0.data(), nullptr);
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(found.cost, 1234);
    EXPECT_EQ(found.list0, result.list0);
    EXPECT_EQ(foundIntra.cost, 5000);
    EXPECT_EQ(foundIntra.aq, 4900);
    EXPECT_EQ(foundIntra.intra, 30);
    EXPECT_EQ(foundIntra.lowres, intra.lowres);
    EXPECT_EQ(foundIntra.rowCosts, intra.rowCosts);
    EXPECT_EQ(engine->GetCounters().stores.load(), 2u);
}

// End statistics: only the measured ones are written; the bit rate always.
TEST(FanoutX264Engine, StatisticsWriteOnlyWhatIsMeasured) {
    for (int measure = 0; measure < 2; ++measure) {
        x264_param_t p = BaseParams(400);
        p.analyse.b_psnr = measure;
        p.analyse.b_ssim = measure;
        x264_t* encoder = x264_encoder_open(&p);
        ASSERT_NE(encoder, nullptr);
        const auto frame = MakeFrame(3);
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        in.img.plane[0] = const_cast<uint8_t*>(frame.data());
        in.img.plane[1] = in.img.plane[0] + kWidth * kHeight;
        in.img.plane[2] = in.img.plane[1] + kWidth * kHeight / 4;
        in.img.i_stride[0] = kWidth;
        in.img.i_stride[1] = in.img.i_stride[2] = kWidth / 2;
        x264_nal_t* nals;
        int count;
        for (int n = 0; n < 10; ++n) {
            in.i_pts = n;
            x264_encoder_encode(encoder, &nals, &count, &in, &out);
        }
        while (x264_encoder_delayed_frames(encoder))
            x264_encoder_encode(encoder, &nals, &count, nullptr, &out);
        float ssim = -7, average = -7, global = -7, kbps = -7;
        x264_encoder_get_stats(encoder, &ssim, &average, &global, &kbps);
        x264_encoder_get_stats(encoder, nullptr, nullptr, nullptr, nullptr);
        x264_encoder_close(encoder);
        EXPECT_GT(kbps, 0);
        if (measure) {
            EXPECT_GT(ssim, 10);
            EXPECT_GT(average, 25);
            EXPECT_GT(global, 25);
        } else {
            EXPECT_EQ(ssim, -7);
            EXPECT_EQ(average, -7);
            EXPECT_EQ(global, -7);
        }
    }
}

// Without the lookahead sharing (one encoder: only the frame-release hook) our x264 codes exactly
// what Debian's shared x264 of the same version codes with the same parameters.
TEST(FanoutX264Engine, SingleEncoderMatchesSystemX264) {
    void* lib = dlopen("libx264.so.164", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << "libx264-164 (scripts/debian-packages.txt) is needed";
    using ParamDefault = int (*)(x264_param_t*, const char*, const char*);
    using Open = x264_t* (*)(x264_param_t*);
    using Encode = int (*)(x264_t*, x264_nal_t**, int*, x264_picture_t*, x264_picture_t*);
    using Delayed = int (*)(x264_t*);
    using CloseFn = void (*)(x264_t*);
    auto paramDefault = reinterpret_cast<ParamDefault>(dlsym(lib, "x264_param_default_preset"));
    auto open = reinterpret_cast<Open>(dlsym(lib, "x264_encoder_open_164"));
    auto encode = reinterpret_cast<Encode>(dlsym(lib, "x264_encoder_encode"));
    auto delayed = reinterpret_cast<Delayed>(dlsym(lib, "x264_encoder_delayed_frames"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "x264_encoder_close"));
    ASSERT_TRUE(paramDefault && open && encode && delayed && close);

    constexpr int kFrames = 30;
    std::vector<std::vector<uint8_t>> source;
    for (int n = 0; n < kFrames; ++n)
        source.push_back(MakeFrame(n));
    const auto configure = [](x264_param_t& p) {
        p.i_csp = X264_CSP_I420;
        p.i_width = kWidth;
        p.i_height = kHeight;
        p.i_fps_num = 30;
        p.i_fps_den = 1;
        p.i_timebase_num = 1;
        p.i_timebase_den = 30;
        p.i_threads = 1;
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = 500;
        p.i_log_level = X264_LOG_NONE;
        // x264's AVX-512 macroblock-tree code reads memory it never wrote: with it the system's
        // encoder codes after what the heap held before (our build zeroes what it reads).
        p.cpu &= ~X264_CPU_AVX512;
    };

    x264_param_t system;
    std::memset(&system, 0, sizeof system);
    ASSERT_EQ(paramDefault(&system, "fast", nullptr), 0);
    configure(system);
    x264_t* encoder = open(&system);
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> expected;
    x264_nal_t* nals;
    int count;
    x264_picture_t out;
    for (int n = 0; n < kFrames; ++n) {
        x264_picture_t in;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        in.img.plane[0] = source[n].data();
        in.img.plane[1] = in.img.plane[0] + kWidth * kHeight;
        in.img.plane[2] = in.img.plane[1] + kWidth * kHeight / 4;
        in.img.i_stride[0] = kWidth;
        in.img.i_stride[1] = in.img.i_stride[2] = kWidth / 2;
        in.i_pts = n;
        const int size = encode(encoder, &nals, &count, &in, &out);
        if (size > 0) expected.insert(expected.end(), nals[0].p_payload, nals[0].p_payload + size);
    }
    while (delayed(encoder)) {
        const int size = encode(encoder, &nals, &count, nullptr, &out);
        if (size > 0) expected.insert(expected.end(), nals[0].p_payload, nals[0].p_payload + size);
    }
    close(encoder);
    dlclose(lib);

    x264_param_t ours;
    ASSERT_EQ(x264_param_default_preset(&ours, "fast", nullptr), 0);
    configure(ours);
    Collected collected(1);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(1, &ours);
    for (const auto& frame : source) {
        CVideoSample sample;
        sample.pixelData = frame.data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(collected.variants[0].coded == expected) << "our x264 codes differently from the system's";
}

// What the heap held before never reaches the stream: encoders opened where every allocation comes
// filled with a pattern code as one opened without. (It can fail only where x264 runs its AVX-512
// code, which reads past the macroblocks it was given.)
TEST(FanoutX264Engine, LeftoverMemoryNeverReachesTheStream) {
    constexpr int kFrames = 30;
    std::vector<std::vector<uint8_t>> source;
    for (int n = 0; n < kFrames; ++n)
        source.push_back(MakeFrame(n));
    const auto code = [&source](int perturb) {
        x264_param_t p = BaseParams(500);
        p.i_threads = 1;
        Collected collected(1);
        mallopt(M_PERTURB, perturb);
        {
            auto engine = MakeEngine();
            engine->RegisterCallback(collected);
            engine->OpenEncoders(1, &p);
            for (const auto& frame : source) {
                CVideoSample sample;
                sample.pixelData = frame.data();
                engine->EncodeFrame(sample);
            }
            engine->Flush();
        }
        mallopt(M_PERTURB, 0);
        return collected.variants[0].coded;
    };
    const std::vector<uint8_t> plain = code(0);
    ASSERT_FALSE(plain.empty());
    for (int perturb : {0x5A, 0xA5}) {
        SCOPED_TRACE(perturb);
        EXPECT_TRUE(code(perturb) == plain) << "the stream depends on what the heap held";
    }
}

namespace {

// Hooks that only a GPU pre-analysis would install: records handed back for every picture steer
// the motion search, and the stream still decodes.
struct PreanalysisHooks {
    std::vector<uint8_t> records;
    std::mutex lock;
    std::vector<std::array<unsigned int, 4>> types; // picture, type, p0, p1
    std::vector<std::array<unsigned int, 4>> asked; // picture, type, p0, p1
    std::vector<unsigned int> qscales;

    static void FrameType(void* opaque, x264_t*, unsigned int picture, unsigned int type, unsigned int p0,
                          unsigned int p1) {
        auto* self = static_cast<PreanalysisHooks*>(opaque);
        std::lock_guard<std::mutex> guard(self->lock);
        self->types.push_back({picture, type, p0, p1});
    }
    static void* GetPreanalysis(void* opaque, x264_t*, unsigned int picture, unsigned int type,
                                unsigned int p0, unsigned int p1) {
        auto* self = static_cast<PreanalysisHooks*>(opaque);
        std::lock_guard<std::mutex> guard(self->lock);
        self->asked.push_back({picture, type, p0, p1});
        return self->records.data();
    }
    static void SetInvQscale(void* opaque, unsigned int picture, uint16_t* scales) {
        auto* self = static_cast<PreanalysisHooks*>(opaque);
        std::lock_guard<std::mutex> guard(self->lock);
        if (scales) self->qscales.push_back(picture);
    }
};

} // namespace

TEST(FanoutX264Engine, PreanalysisHooksSteerTheSearch) {
    RequireFfmpeg();
    TempDir dir;
    constexpr int kFrames = 30;
    constexpr int kMacroblocks = (kWidth / 16) * (kHeight / 16);
    PreanalysisHooks hooks;
    // Both lists: a candidate of one pel right for every partition, 16x16 suggested.
    hooks.records.assign(size_t(kMacroblocks) * 2 * 44, 0);
    for (int r = 0; r < kMacroblocks * 2; ++r) {
        uint8_t* record = hooks.records.data() + size_t(r) * 44;
        for (int v = 0; v < 9; ++v) {
            const int16_t mv[2] = {4, 0};
            std::memcpy(record + 4 + 4 * v, mv, 4);
        }
        const int32_t partition = 16;
        std::memcpy(record + 40, &partition, 4);
    }
    x264_param_t p = BaseParams(800);
    p.i_threads = 1;
    p.p_hook_opaque = &hooks;
    p.pf_frame_type = PreanalysisHooks::FrameType;
    p.pf_get_preanalysis = PreanalysisHooks::GetPreanalysis;
    p.pf_set_inv_qscale = PreanalysisHooks::SetInvQscale;
    std::vector<std::vector<uint8_t>> source;
    for (int n = 0; n < kFrames; ++n)
        source.push_back(MakeFrame(n));
    const auto encodeAll = [&](x264_param_t params, std::vector<uint8_t>& stream,
                               std::vector<std::pair<int64_t, int>>& coded) {
        x264_t* encoder = x264_encoder_open(&params);
        ASSERT_NE(encoder, nullptr);
        x264_nal_t* nals;
        int count;
        x264_picture_t out;
        const auto take = [&](int size) {
            if (size <= 0) return;
            stream.insert(stream.end(), nals[0].p_payload, nals[0].p_payload + size);
            coded.emplace_back(out.i_pts, out.i_type);
        };
        for (int n = 0; n < kFrames; ++n) {
            x264_picture_t in;
            x264_picture_init(&in);
            in.img.i_csp = X264_CSP_I420;
            in.img.i_plane = 3;
            in.img.plane[0] = source[n].data();
            in.img.plane[1] = in.img.plane[0] + kWidth * kHeight;
            in.img.plane[2] = in.img.plane[1] + kWidth * kHeight / 4;
            in.img.i_stride[0] = kWidth;
            in.img.i_stride[1] = in.img.i_stride[2] = kWidth / 2;
            in.i_pts = n;
            take(x264_encoder_encode(encoder, &nals, &count, &in, &out));
        }
        while (x264_encoder_delayed_frames(encoder))
            take(x264_encoder_encode(encoder, &nals, &count, nullptr, &out));
        x264_encoder_close(encoder);
    };
    std::vector<uint8_t> stream, plain;
    std::vector<std::pair<int64_t, int>> coded, plainCoded; // picture number, type
    encodeAll(p, stream, coded);
    x264_param_t withoutHooks = p;
    withoutHooks.pf_get_preanalysis = nullptr;
    withoutHooks.pf_frame_type = nullptr;
    withoutHooks.pf_set_inv_qscale = nullptr;
    encodeAll(withoutHooks, plain, plainCoded);
    EXPECT_NE(stream, plain) << "the records changed nothing";

    ASSERT_EQ(coded.size(), size_t(kFrames));
    EXPECT_EQ(hooks.qscales.size(), size_t(kFrames));
    ASSERT_EQ(hooks.asked.size(), size_t(kFrames)) << "asked once per coded picture";
    ASSERT_EQ(hooks.types.size(), size_t(kFrames)) << "each picture's type told once";
    for (size_t k = 0; k < coded.size(); ++k) {
        // Pictures are asked for in coding order, which is the order they come out.
        EXPECT_EQ(hooks.asked[k][0], unsigned(coded[k].first));
        const auto told = std::find_if(hooks.types.begin(), hooks.types.end(),
                                       [&](const auto& t) { return t[0] == unsigned(coded[k].first); });
        ASSERT_NE(told, hooks.types.end());
        if (coded[k].second == X264_TYPE_P) {
            EXPECT_LT((*told)[2], (*told)[0]);
            EXPECT_EQ((*told)[3], (*told)[0]);
        } else if (IS_X264_TYPE_B(coded[k].second)) {
            EXPECT_LT((*told)[2], (*told)[0]);
            EXPECT_GT((*told)[3], (*told)[0]);
        } else {
            EXPECT_EQ((*told)[2], (*told)[0]);
            EXPECT_EQ((*told)[3], (*told)[0]);
        }
    }

    const auto h264 = dir / "pre.h264";
    const auto yuv = dir / "pre.yuv";
    std::ofstream(h264, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    ASSERT_EQ(
        RunQuiet("ffmpeg -nostdin -y -i " + h264.string() + " -f rawvideo -pix_fmt yuv420p " + yuv.string()),
        0);
    std::ifstream in(yuv, std::ios::binary);
    std::vector<uint8_t> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(decoded.size(), kFrameBytes * kFrames);
    for (int n = 0; n < kFrames; ++n)
        EXPECT_GT(Psnr(decoded.data() + kFrameBytes * n, source[n].data(), kWidth * kHeight), 28)
            << "frame " << n;
}

// An encoder that x264 refuses to open holds no picture: the others run on past the pool's size.
TEST(FanoutX264Engine, RefusedEncoderDoesNotStallThePool) {
    x264_param_t params[2] = {BaseParams(300), BaseParams(300)};
    params[1].rc.i_bitrate = 0; // ABR without a bit rate: x264 refuses it
    Collected collected(2);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(2, params);
    const auto frame = MakeFrame(1);
    CVideoSample sample;
    sample.pixelData = frame.data();
    for (int n = 0; n < 200; ++n)
        engine->EncodeFrame(sample);
    engine->Flush();
    engine->Close();
    EXPECT_EQ(collected.variants[0].types.size(), 200u);
    EXPECT_TRUE(collected.variants[1].types.empty());
    EXPECT_FALSE(collected.variants[1].complete);
}

namespace {

// Encoders that log each coded picture and hold their first one until every encoder has logged
// one: they meet only when they code the same picture at once.
struct Meeting {
    static constexpr int kEncoders = 3;
    std::mutex lock;
    std::condition_variable arrived;
    int logged = 0;
    bool waitedOut = false;
    int frames[kEncoders] = {};
    struct Member {
        Meeting* meeting;
        int index;
    } members[kEncoders];

    Meeting() {
        for (int i = 0; i < kEncoders; ++i)
            members[i] = {this, i};
    }
    static void Log(void* opaque, int level, const char* format, va_list) {
        auto* member = static_cast<Member*>(opaque);
        if (level != X264_LOG_DEBUG || std::strncmp(format, "frame=", 6) != 0) return;
        Meeting& m = *member->meeting;
        std::unique_lock<std::mutex> guard(m.lock);
        if (m.frames[member->index]++ != 0) return;
        ++m.logged;
        m.arrived.notify_all();
        if (!m.arrived.wait_for(guard, std::chrono::seconds(30), [&] { return m.logged == kEncoders; }))
            m.waitedOut = true;
    }
};

} // namespace

// Every encoder codes each picture on a thread of its own, at the same time as the others.
TEST(FanoutX264Engine, EncodersCodeEachPictureAtOnce) {
    Meeting meeting;
    std::vector<x264_param_t> params;
    for (int i = 0; i < Meeting::kEncoders; ++i) {
        x264_param_t p = BaseParams(400);
        p.i_threads = 1;
        p.i_log_level = X264_LOG_DEBUG;
        p.pf_log = Meeting::Log;
        p.p_log_private = &meeting.members[i];
        params.push_back(p);
    }
    Collected collected(Meeting::kEncoders);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(Meeting::kEncoders, params.data());
    constexpr int kFrames = 40;
    for (int n = 0; n < kFrames; ++n) {
        const auto frame = MakeFrame(n);
        CVideoSample sample;
        sample.pixelData = frame.data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();
    EXPECT_FALSE(meeting.waitedOut) << "an encoder codes its picture only once another has coded its own";
    for (int i = 0; i < Meeting::kEncoders; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(meeting.frames[i], kFrames);
        EXPECT_EQ(collected.variants[i].types.size(), size_t(kFrames));
    }
}

namespace {

// The first encoder holds its first coded picture until the second has coded a number of its own.
struct HeldFirst {
    std::mutex lock;
    std::condition_variable coded;
    int needed = 0;
    int frames[2] = {};
    bool waitedOut = false;
    struct Member {
        HeldFirst* held;
        int index;
    } members[2] = {{this, 0}, {this, 1}};

    static void Log(void* opaque, int level, const char* format, va_list) {
        auto* member = static_cast<Member*>(opaque);
        if (level != X264_LOG_DEBUG || std::strncmp(format, "frame=", 6) != 0) return;
        HeldFirst& h = *member->held;
        std::unique_lock<std::mutex> guard(h.lock);
        const int frame = h.frames[member->index]++;
        h.coded.notify_all();
        if (member->index != 0 || frame != 0) return;
        if (!h.coded.wait_for(guard, std::chrono::seconds(30), [&] { return h.frames[1] >= h.needed; }))
            h.waitedOut = true;
    }
};

x264_param_t Immediate(int kbps) {
    x264_param_t p = BaseParams(kbps);
    p.i_threads = 1;
    p.i_bframe = 0;
    p.rc.i_lookahead = 0;
    p.i_log_level = X264_LOG_DEBUG;
    return p;
}

} // namespace

// An encoder that is held up does not hold the others at once: they code the next pictures.
TEST(FanoutX264Engine, AHeldUpEncoderLetsTheOthersCodeAhead) {
    HeldFirst held;
    held.needed = FanoutX264Impl::kPicturesAhead - 1;
    x264_param_t params[2] = {Immediate(400), Immediate(200)};
    for (int i = 0; i < 2; ++i) {
        params[i].pf_log = HeldFirst::Log;
        params[i].p_log_private = &held.members[i];
    }
    Collected collected(2);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(2, params);
    constexpr int kFrames = 20;
    for (int n = 0; n < kFrames; ++n) {
        const auto frame = MakeFrame(n);
        CVideoSample sample;
        sample.pixelData = frame.data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();
    EXPECT_FALSE(held.waitedOut) << "the second encoder waited for the first at every picture";
    for (const auto& v : collected.variants)
        EXPECT_EQ(v.types.size(), size_t(kFrames));
}

// The caller's picture is its own again once EncodeFrame returns: a buffer overwritten at once
// after every call still gives streams that decode to the pictures it held during the call.
TEST(FanoutX264Engine, ThePictureIsTheCallersAgainOnceEncodeFrameReturns) {
    RequireFfmpeg();
    TempDir dir;
    constexpr int kFrames = 24;
    std::vector<std::vector<uint8_t>> source;
    for (int n = 0; n < kFrames; ++n)
        source.push_back(MakeFrame(n));
    x264_param_t params[3] = {BaseParams(1500), BaseParams(1000), BaseParams(700)};
    Collected collected(3);
    auto engine = MakeEngine();
    engine->RegisterCallback(collected);
    engine->OpenEncoders(3, params);
    std::vector<uint8_t> shared(kFrameBytes);
    for (int n = 0; n < kFrames; ++n) {
        shared = source[n];
        CVideoSample sample;
        sample.pixelData = shared.data();
        sample.length = int32_t(kFrameBytes);
        engine->EncodeFrame(sample);
        // What the caller writes next must not reach the picture just given.
        std::fill(shared.begin(), shared.end(), uint8_t(16));
    }
    engine->Flush();
    engine->Close();
    const std::vector<uint8_t> flat(kFrameBytes, 16);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const auto h264 = dir / ("r" + std::to_string(v) + ".h264");
        const auto yuv = dir / ("r" + std::to_string(v) + ".yuv");
        const auto& stream = collected.variants[v].stream;
        std::ofstream(h264, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        ASSERT_EQ(RunQuiet("ffmpeg -nostdin -y -i " + h264.string() + " -f rawvideo -pix_fmt yuv420p " +
                           yuv.string()),
                  0);
        std::ifstream in(yuv, std::ios::binary);
        std::vector<uint8_t> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(decoded.size(), kFrameBytes * kFrames);
        for (int n = 0; n < kFrames; ++n) {
            const uint8_t* frame = decoded.data() + kFrameBytes * n;
            const double own = Psnr(frame, source[n].data(), kWidth * kHeight);
            EXPECT_GT(own, 28) << "frame " << n;
            EXPECT_GT(own, Psnr(frame, flat.data(), kWidth * kHeight) + 10) << "frame " << n;
        }
    }
}
