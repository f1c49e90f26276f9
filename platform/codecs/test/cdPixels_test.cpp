#include "codecs/cdPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The rows a plane of the picture holds.
int PlaneRows(const AVFrame* frame, int plane) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool chroma = (plane == 1 || plane == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
}

// A frame of the format filled with a gradient and noise, so that every
// filter tap of a conversion shows in the result.
AVFrame* Picture(AVPixelFormat format, int width, int height, uint32_t seed) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    uint32_t state = seed;
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane)
        for (int y = 0; y < PlaneRows(frame, plane); ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                state = state * 1664525u + 1013904223u;
                frame->data[plane][size_t(y) * size_t(frame->linesize[plane]) + size_t(x)] =
                    uint8_t((x + 3 * y + plane * 50) / 4 + (state >> 28));
            }
    return frame;
}

// The bytes of a picture's rows, without their padding.
std::vector<uint8_t> Rows(const AVFrame* frame) {
    std::vector<uint8_t> bytes;
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
        const int used = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, plane);
        for (int y = 0; y < PlaneRows(frame, plane); ++y) {
            const uint8_t* row = frame->data[plane] + size_t(y) * size_t(frame->linesize[plane]);
            bytes.insert(bytes.end(), row, row + used);
        }
    }
    return bytes;
}

bool Convert(cdPixels::Converter& converter, const AVFrame* from, AVFrame* to) {
    return converter.Convert(from->data, from->linesize, AVPixelFormat(from->format), to->data, to->linesize,
                             AVPixelFormat(to->format), from->width, from->height);
}

// Converting in bands on several threads gives the bytes of one thread, for
// what the decoders hand out into what the sessions deliver, and for what
// the compression session takes into what it codes.
TEST(cdPixelsConverter, BandsOnThreadsGiveTheBytesOfOneThread) {
    struct Pair {
        AVPixelFormat from;
        std::vector<AVPixelFormat> to;
    };
    const std::vector<AVPixelFormat> delivered = {AV_PIX_FMT_UYVY422,     AV_PIX_FMT_YUYV422,
                                                  AV_PIX_FMT_BGRA,        AV_PIX_FMT_RGBA,
                                                  AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P16LE};
    const Pair pairs[] = {
        {AV_PIX_FMT_YUV420P, delivered},
        {AV_PIX_FMT_YUVJ420P, delivered},
        {AV_PIX_FMT_YUV422P10LE, delivered},
        {AV_PIX_FMT_YUV444P10LE, delivered},
        {AV_PIX_FMT_YUVA444P10LE, delivered},
        {AV_PIX_FMT_YUV411P, delivered},
        {AV_PIX_FMT_YUVJ422P, delivered},
        {AV_PIX_FMT_UYVY422, {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE}},
        {AV_PIX_FMT_BGRA, {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE}},
        {AV_PIX_FMT_YUV444P16LE, {AV_PIX_FMT_YUV444P10LE}},
    };
    struct Size {
        int width, height;
    };
    // A whole picture, and one of odd sizes whose bands cannot split evenly.
    for (const Size size : {Size{1920, 1080}, Size{358, 203}})
        for (const Pair& pair : pairs)
            for (const AVPixelFormat to : pair.to) {
                SCOPED_TRACE(std::string(av_get_pix_fmt_name(pair.from)) + " to " + av_get_pix_fmt_name(to) +
                             " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
                AVFrame* source = Picture(pair.from, size.width, size.height, 7);
                AVFrame* single = Picture(to, size.width, size.height, 1);
                AVFrame* banded = Picture(to, size.width, size.height, 2);
                ASSERT_TRUE(source != nullptr && single != nullptr && banded != nullptr);
                ASSERT_NE(Rows(single), Rows(banded));
                cdPixels::Converter one;
                cdPixels::Converter four(4);
                ASSERT_TRUE(Convert(one, source, single));
                ASSERT_TRUE(Convert(four, source, banded));
                EXPECT_TRUE(Rows(single) == Rows(banded));
                // A second picture through the same converter: the kept context still fits.
                AVFrame* next = Picture(pair.from, size.width, size.height, 9);
                ASSERT_TRUE(Convert(one, next, single));
                ASSERT_TRUE(Convert(four, next, banded));
                EXPECT_TRUE(Rows(single) == Rows(banded)) << "second picture";
                av_frame_free(&next);
                av_frame_free(&source);
                av_frame_free(&single);
                av_frame_free(&banded);
            }
}

// A converter kept between pictures follows a change of size or format.
TEST(cdPixelsConverter, ThreadedConverterFollowsAChangeOfSizeAndFormat) {
    cdPixels::Converter reference;
    cdPixels::Converter threaded(3);
    struct Step {
        AVPixelFormat from, to;
        int width, height;
    };
    for (const Step& step : {Step{AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, 640, 360},
                             Step{AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, 320, 240},
                             Step{AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 320, 240},
                             Step{AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_BGRA, 320, 240}}) {
        SCOPED_TRACE(std::to_string(step.width) + " " + av_get_pix_fmt_name(step.from) + " to " +
                     av_get_pix_fmt_name(step.to));
        AVFrame* source = Picture(step.from, step.width, step.height, 5);
        AVFrame* expected = Picture(step.to, step.width, step.height, 1);
        AVFrame* got = Picture(step.to, step.width, step.height, 2);
        ASSERT_TRUE(Convert(reference, source, expected));
        ASSERT_TRUE(Convert(threaded, source, got));
        EXPECT_TRUE(Rows(expected) == Rows(got));
        av_frame_free(&source);
        av_frame_free(&expected);
        av_frame_free(&got);
    }
    // A conversion swscale does not know fails on either path.
    AVFrame* source = Picture(AV_PIX_FMT_YUV420P, 64, 64, 3);
    AVFrame* target = Picture(AV_PIX_FMT_YUV420P, 64, 64, 3);
    const uint8_t* none[4] = {source->data[0], nullptr, nullptr, nullptr};
    EXPECT_FALSE(reference.Convert(none, source->linesize, AV_PIX_FMT_NONE, target->data, target->linesize,
                                   AV_PIX_FMT_UYVY422, 64, 64));
    EXPECT_FALSE(threaded.Convert(none, source->linesize, AV_PIX_FMT_NONE, target->data, target->linesize,
                                  AV_PIX_FMT_UYVY422, 64, 64));
    av_frame_free(&source);
    av_frame_free(&target);
}

} // namespace
