#include "Media/Filter/VideoConverters/CDeinterlaceConverter.h"

#include "ComponentCatalogue.h"
#include "ConverterTestSupport.h"
#include "Media/PropertyKeys.h"
#include "ipp/pkDeinterlace.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace converter_test;

namespace {

constexpr unsigned int kI422 = FourCharCode("I422");
constexpr int kW = 24, kH = 8;

class GuardedDeinterlacer : public CDeinterlaceConverter {
public:
    int GetOutputSample(CVideoSample*& out) override {
        if (failOutput) return RESULT_OUT_OF_MEMORY;
        frames.push_back(std::make_unique<GuardedFrame>(size_t(kW) * kH * 2, 0xCD));
        RObject<CVideoSample> sample = WrapFrame(*frames.back(), kW);
        out = sample.SafeAcquire();
        return 0;
    }
    std::vector<std::unique_ptr<GuardedFrame>> frames;
    bool failOutput = false;
};

// An 'I422' frame with a bar that moves by three pixels a frame.
std::unique_ptr<GuardedFrame> Frame(int t) {
    auto frame = std::make_unique<GuardedFrame>(size_t(kW) * kH * 2, 0);
    uint8_t* p = frame->data();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int at = 3 * t + (y & 1) * 2;
            p[y * kW + x] = static_cast<uint8_t>(x >= at && x < at + 4 ? 235 : 16 + x * 3 + y);
        }
    for (int i = kW * kH; i < kW * kH * 2; ++i)
        p[i] = static_cast<uint8_t>(128 + (i * 7) % 40 - 20);
    return frame;
}

// What the plane filters give for a frame, by the kernels applied plane by plane.
std::vector<uint8_t> Median(GuardedFrame& in) {
    std::vector<uint8_t> out(in.size());
    const int widths[3] = {kW, kW / 2, kW / 2};
    const int offsets[3] = {0, kW * kH, kW * kH * 3 / 2};
    for (int p = 0; p < 3; ++p)
        pkDeinterlaceMedianThreshold(in.data() + offsets[p], widths[p], out.data() + offsets[p], widths[p],
                                     {widths[p], kH}, 8, 0, 1);
    return out;
}

std::vector<uint8_t> Motion(GuardedFrame* f[4], int fieldOrder) {
    std::vector<uint8_t> out(f[3]->size());
    const int widths[3] = {kW, kW / 2, kW / 2};
    const int offsets[3] = {0, kW * kH, kW * kH * 3 / 2};
    for (int p = 0; p < 3; ++p) {
        const uint8_t* planes[4];
        for (int k = 0; k < 4; ++k)
            planes[k] = f[k]->data() + offsets[p];
        pkDeinterlaceMotionAdaptive(planes, widths[p], out.data() + offsets[p], widths[p], {widths[p], kH},
                                    12, fieldOrder == 2, fieldOrder != 2, 1, 1);
    }
    return out;
}

RObject<GuardedDeinterlacer> Begun(int mode, int fieldOrder) {
    RObject<GuardedDeinterlacer> d(new GuardedDeinterlacer());
    EXPECT_EQ(d->SetInputProperties(MakeProperties(kI422, kW, kH, fieldOrder)), 0);
    d->SetProperty(CodeBookProperty::DeinterlacerMode, int32_t(mode));
    EXPECT_EQ(d->Begin(), 0);
    return d;
}

TEST(CDeinterlaceConverterTest, OutputIsProgressiveI422OfTheInputSize) {
    RObject<GuardedDeinterlacer> d = Begun(0, 2);
    const CVideoProperties* out = d->GetOutputProperties();
    EXPECT_EQ(out->GetFormat(), kI422);
    EXPECT_EQ(out->GetWidth(), kW);
    EXPECT_EQ(out->GetHeight(), kH);
    EXPECT_EQ(out->GetFieldOrder(), 1);
    RObject<CDeinterlaceConverter> other(new CDeinterlaceConverter());
    EXPECT_EQ(other->SetInputProperties(MakeProperties(FourCharCode("UYVY"), kW, kH)), RESULT_FORMAT_ERROR);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoConverter, FourCharCode("vdic")), nullptr);
}

TEST(CDeinterlaceConverterTest, MedianModeFiltersEveryFrame) {
    RObject<GuardedDeinterlacer> d = Begun(0, 2);
    auto in = Frame(1);
    RObject<CVideoSample> sample = WrapFrame(*in, kW);
    sample->SetTime(4242);
    CVideoSample* out = nullptr;
    ASSERT_EQ(d->Convert(sample, out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 4242);
    EXPECT_EQ(d->frames.back()->Contents(), Median(*in));
    EXPECT_TRUE(d->frames.back()->GuardsIntact());
    out->Release();
}

TEST(CDeinterlaceConverterTest, MotionModeWarmsUpWithTheMedianThenUsesFourFrames) {
    for (int fieldOrder : {2, 3}) {
        SCOPED_TRACE(fieldOrder);
        RObject<GuardedDeinterlacer> d = Begun(1, fieldOrder);
        std::vector<std::unique_ptr<GuardedFrame>> inputs;
        for (int run = 0; run < 2; ++run) {
            for (int t = 0; t < 5; ++t) {
                inputs.push_back(Frame(t));
                RObject<CVideoSample> sample = WrapFrame(*inputs.back(), kW);
                CVideoSample* out = nullptr;
                ASSERT_EQ(d->Convert(sample, out), 0);
                ASSERT_NE(out, nullptr);
                out->Release();
                const std::vector<uint8_t> got = d->frames.back()->Contents();
                if (t < 3) {
                    EXPECT_EQ(got, Median(*inputs.back())) << "frame " << t << " of run " << run;
                } else {
                    const size_t n = inputs.size();
                    GuardedFrame* four[4] = {inputs[n - 4].get(), inputs[n - 3].get(), inputs[n - 2].get(),
                                             inputs[n - 1].get()};
                    EXPECT_EQ(got, Motion(four, fieldOrder)) << "frame " << t;
                    EXPECT_NE(got, Median(*inputs.back())) << "the moving bar makes the two differ";
                }
            }
            // End and Begin restart the warm-up.
            d->End();
            ASSERT_EQ(d->Begin(), 0);
        }
    }
}

TEST(CDeinterlaceConverterTest, OtherModesAndEmptyCallsProduceNothing) {
    RObject<GuardedDeinterlacer> d = Begun(2, 2);
    auto in = Frame(0);
    RObject<CVideoSample> sample = WrapFrame(*in, kW);
    CVideoSample* out = nullptr;
    EXPECT_EQ(d->Convert(sample, out), 0);
    EXPECT_EQ(out, nullptr);
    RObject<GuardedDeinterlacer> m = Begun(1, 2);
    EXPECT_EQ(m->Convert(nullptr, out), 0);
    EXPECT_EQ(out, nullptr);
    m->failOutput = true;
    EXPECT_EQ(m->Convert(sample, out), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(out, nullptr);
}

} // namespace
