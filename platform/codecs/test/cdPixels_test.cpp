// The converter's own planar-to-'2vuy' path against the bytes swscale's bicubic
// scaler gives for the same pictures.
#include "codecs/cdPixels.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Picture {
    AVFrame* frame = av_frame_alloc();
    Picture(AVPixelFormat format, int width, int height) {
        frame->format = format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0) ADD_FAILURE() << "no frame";
    }
    ~Picture() { av_frame_free(&frame); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Random samples; 10-bit ones within their ten bits.
    void Randomise(uint32_t seed) {
        std::mt19937 random(seed);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        const bool wide = d->comp[0].depth > 8;
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
            const int columns = p == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
            for (int y = 0; y < rows; ++y) {
                uint8_t* row = frame->data[p] + y * frame->linesize[p];
                for (int x = 0; x < columns; ++x) {
                    if (wide) {
                        const unsigned v = random() % 1024;
                        row[2 * x] = uint8_t(v);
                        row[2 * x + 1] = uint8_t(v >> 8);
                    } else {
                        row[x] = uint8_t(random());
                    }
                }
            }
        }
    }
};

// The rows of a '2vuy' picture, whole pixel pairs.
std::vector<uint8_t> Rows(const AVFrame* frame) {
    std::vector<uint8_t> bytes;
    const int used = (frame->width + 1) / 2 * 4;
    for (int y = 0; y < frame->height; ++y)
        bytes.insert(bytes.end(), frame->data[0] + y * frame->linesize[0],
                     frame->data[0] + y * frame->linesize[0] + used);
    return bytes;
}

TEST(CdPixelsUyvy, PlanarPicturesGiveSwscaleBicubicBytes) {
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P10LE,
                                     AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE};
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1920, 1080}, {64, 36}, {17, 9}, {33, 7},   {2, 2},     {1, 1},     {5, 3},
                          {7, 8},       {3, 5},   {6, 4},  {35, 101}, {720, 486}, {1280, 721}};
    for (AVPixelFormat format : formats)
        for (const Size& size : sizes) {
            const std::string what = std::string(av_get_pix_fmt_name(format)) + " " +
                                     std::to_string(size.width) + "x" + std::to_string(size.height);
            Picture source(format, size.width, size.height);
            source.Randomise(uint32_t(size.width * 7919 + size.height));
            Picture ours(AV_PIX_FMT_UYVY422, size.width, size.height),
                theirs(AV_PIX_FMT_UYVY422, size.width, size.height);
            cdPixels::Converter converter;
            ASSERT_TRUE(converter.Convert(source.frame->data, source.frame->linesize, format,
                                          ours.frame->data, ours.frame->linesize, AV_PIX_FMT_UYVY422,
                                          size.width, size.height))
                << what;
            SwsContext* sws = sws_getContext(size.width, size.height, format, size.width, size.height,
                                             AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
            ASSERT_NE(sws, nullptr) << what;
            ASSERT_EQ(sws_scale(sws, source.frame->data, source.frame->linesize, 0, size.height,
                                theirs.frame->data, theirs.frame->linesize),
                      size.height);
            sws_freeContext(sws);
            const std::vector<uint8_t> a = Rows(ours.frame), b = Rows(theirs.frame);
            size_t diff = 0;
            while (diff < a.size() && a[diff] == b[diff])
                ++diff;
            EXPECT_EQ(diff, a.size())
                << what << ": first difference at row " << diff / size_t((size.width + 1) / 2 * 4) << " byte "
                << diff % size_t((size.width + 1) / 2 * 4);
        }
}

} // namespace
