// Where libswscale computes the same thing as a route (re-packing, plane moves,
// channel orders, 8-to-16-bit widening), both must give the same bytes.

#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <string>

using namespace Orvelle::Kiv;
using namespace converter_test;

namespace {

class PooledConverter : public CVideoFormatConverter {
public:
    int GetOutputSample(CVideoSample*& out) override {
        const CVideoProperties* properties = GetOutputProperties();
        frame = std::make_unique<GuardedFrame>(properties->GetSampleLength(), 0xCD);
        RObject<CVideoSample> sample = WrapFrame(*frame, properties->GetStride());
        out = sample.SafeAcquire();
        return 0;
    }
    std::unique_ptr<GuardedFrame> frame;
};

// The planes of a frame of our layout as libswscale takes them.
void Planes(unsigned int format, uint8_t* base, int w, int h, uint8_t* data[4], int stride[4]) {
    for (int i = 0; i < 4; ++i)
        data[i] = nullptr, stride[i] = 0;
    RObject<CVideoProperties> properties = MakeProperties(format, w, h);
    unsigned char* planes[3];
    int strides[3];
    if (CVideoFilter::GetSamplePlanes(base, format, w, h, planes, strides) >= 0) {
        const bool nv = format == F("NV12") || format == F("NV21");
        for (int i = 0; i < (nv ? 2 : 3); ++i)
            data[i] = planes[i], stride[i] = strides[i];
        // libswscale names planes Y, U, V: a 'YV..' layout already hands them back in that order.
        return;
    }
    data[0] = base, stride[0] = properties->GetStride();
}

struct Pair {
    unsigned int ours_in, ours_out;
    AVPixelFormat sws_in, sws_out;
    const char* name;
};

TEST(CVideoFormatConverterSwsTest, SameBytesAsLibswscale) {
    const Pair pairs[] = {
        {F("I422"), F("UYVY"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422, "I422->UYVY"},
        {F("I422"), F("YUYV"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUYV422, "I422->YUYV"},
        {F("YV16"), F("UYVY"), AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422, "YV16->UYVY"},
        {F("UYVY"), F("I422"), AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P, "UYVY->I422"},
        {F("YUYV"), F("UYVY"), AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422, "YUYV->UYVY"},
        {F("I420"), F("NV12"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, "I420->NV12"},
        {F("I420"), F("NV21"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV21, "I420->NV21"},
        {F("NV12"), F("I420"), AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, "NV12->I420"},
        {F("NV21"), F("I420"), AV_PIX_FMT_NV21, AV_PIX_FMT_YUV420P, "NV21->I420"},
        {F("I420"), F("YV12"), AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, "I420->YV12"},
        {F("I444"), F("YV24"), AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P, "I444->YV24"},
        {24, F("BGRA"), AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, "24->BGRA"},
        {24, F("RGBA"), AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA, "24->RGBA"},
        {24, F("24BG"), AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, "24->24BG"},
        {F("BGRA"), F("RGBA"), AV_PIX_FMT_BGRA, AV_PIX_FMT_RGBA, "BGRA->RGBA"},
        {F("BGRA"), 32, AV_PIX_FMT_BGRA, AV_PIX_FMT_ARGB, "BGRA->32"},
        {F("BGRA"), 24, AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB24, "BGRA->24"},
        {F("RGBA"), 32, AV_PIX_FMT_RGBA, AV_PIX_FMT_ARGB, "RGBA->32"},
        {32, F("BGRA"), AV_PIX_FMT_ARGB, AV_PIX_FMT_BGRA, "32->BGRA"},
    };
    for (const Pair& p : pairs)
        for (auto [w, h] : {std::pair{64, 8}, std::pair{1920, 4}, std::pair{128, 6}}) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            RObject<PooledConverter> converter(new PooledConverter());
            RObject<CVideoProperties> properties = MakeProperties(p.ours_in, w, h);
            ASSERT_EQ(converter->SetInputProperties(properties), 0);
            ASSERT_EQ(converter->SetOutputFormat(p.ours_out), 0);
            ASSERT_EQ(converter->Begin(), 0);
            GuardedFrame input(properties->GetSampleLength(), 0);
            input.Randomise(w * 7 + h);
            RObject<CVideoSample> sample = WrapFrame(input, properties->GetStride());
            CVideoSample* out = nullptr;
            ASSERT_EQ(converter->Convert(sample, out), 0);
            ReleaseReference(out);
            const std::vector<uint8_t> ours = converter->frame->Contents();

            GuardedFrame theirs(ours.size(), 0xCD);
            uint8_t* src[4];
            uint8_t* dst[4];
            int srcStride[4], dstStride[4];
            Planes(p.ours_in, input.data(), w, h, src, srcStride);
            Planes(p.ours_out, theirs.data(), w, h, dst, dstStride);
            SwsContext* sws = sws_getContext(w, h, p.sws_in, w, h, p.sws_out, SWS_POINT | SWS_BITEXACT,
                                             nullptr, nullptr, nullptr);
            ASSERT_NE(sws, nullptr);
            sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
            sws_freeContext(sws);
            const std::vector<uint8_t> reference = theirs.Contents();
            size_t first = 0;
            while (first < ours.size() && ours[first] == reference[first])
                ++first;
            EXPECT_EQ(first, ours.size()) << "first difference at byte " << first;
        }
}

} // namespace
