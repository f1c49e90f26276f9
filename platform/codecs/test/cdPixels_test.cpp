// The converter's own planar-to-'2vuy' path against the bytes swscale's bicubic
// scaler gives for the same pictures.
#include "codecs/cdPixels.h"
#include "corevideo/pxFormat.h"
#include "ipp/pkCpu.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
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
        if (frame->format == AV_PIX_FMT_UYVY422) {
            for (int i = 0; i < frame->linesize[0] * frame->height; ++i)
                frame->data[0][i] = uint8_t(random());
            return;
        }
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

// The used bytes of every plane of a picture.
std::vector<uint8_t> Bytes(const AVFrame* frame) {
    std::vector<uint8_t> bytes;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
        const int rows = p == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
        const int used = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, p);
        for (int y = 0; y < rows; ++y)
            bytes.insert(bytes.end(), frame->data[p] + y * frame->linesize[p],
                         frame->data[p] + y * frame->linesize[p] + used);
    }
    return bytes;
}

// Pictures of every size, odd ones included, convert to '2vuy' and to 4:2:2 10-bit planes
// (and '2vuy' to those planes) with the bytes of swscale's bicubic scaler.
TEST(CdPixelsPlanar, PicturesGiveSwscaleBicubicBytes) {
    struct Pair {
        AVPixelFormat from, to;
    };
    const Pair pairs[] = {
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422},         {AV_PIX_FMT_YUV444P, AV_PIX_FMT_UYVY422},
        {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_UYVY422},     {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_UYVY422},
        {AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_UYVY422},     {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P10LE},     {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV422P10LE}, {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE},     {AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422},
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUYV422}};
    struct Size {
        int width, height;
    };
    // Rows are converted alike, so the widest picture needs only a few of them to show its rows'
    // bytes; the full-height ones show the top and bottom edges of tall pictures.
    const Size sizes[] = {{1920, 1080}, {64, 36},   {17, 9},     {33, 7},    {2, 2},
                          {1, 1},       {5, 3},     {7, 8},      {3, 5},     {6, 4},
                          {35, 101},    {720, 486}, {1280, 721}, {720, 576}, {3840, 18}};
    // Each instruction-set level the processor has, the baseline last.
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    for (const Pair& pair : pairs)
        for (const Size& size : sizes) {
            // swscale's odd-width 4:2:2 8-bit rows in '2vuy' and 'yuvs' end in bytes it never wrote or read
            // from past the row, so only even widths have bytes to compare (the odd ones are checked in
            // OddWidth422RowsEndWithTheirLastPixel).
            if (pair.from == AV_PIX_FMT_YUV422P && pair.to != AV_PIX_FMT_YUV422P10LE && size.width % 2 != 0)
                continue;
            const std::string what = std::string(av_get_pix_fmt_name(pair.from)) + " to " +
                                     av_get_pix_fmt_name(pair.to) + " " + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            Picture source(pair.from, size.width, size.height);
            source.Randomise(uint32_t(size.width * 7919 + size.height));
            Picture theirs(pair.to, size.width, size.height);
            SwsContext* sws = sws_getContext(size.width, size.height, pair.from, size.width, size.height,
                                             pair.to, SWS_BICUBIC, nullptr, nullptr, nullptr);
            ASSERT_NE(sws, nullptr) << what;
            ASSERT_EQ(sws_scale(sws, source.frame->data, source.frame->linesize, 0, size.height,
                                theirs.frame->data, theirs.frame->linesize),
                      size.height);
            sws_freeContext(sws);
            const std::vector<uint8_t> b = Bytes(theirs.frame);
            for (pkLevel level : levels) {
                pkSetLevel(level);
                Picture ours(pair.to, size.width, size.height);
                cdPixels::Converter converter;
                ASSERT_TRUE(converter.Convert(source.frame->data, source.frame->linesize, pair.from,
                                              ours.frame->data, ours.frame->linesize, pair.to, size.width,
                                              size.height))
                    << what;
                const std::vector<uint8_t> a = Bytes(ours.frame);
                ASSERT_EQ(a.size(), b.size());
                size_t diff = 0;
                while (diff < a.size() && a[diff] == b[diff])
                    ++diff;
                EXPECT_EQ(diff, a.size())
                    << what << " at level " << level << ": first difference at byte " << diff;
            }
        }
    pkSetLevel(pkDetectedLevel());
}

// 4:2:2 8-bit pictures go to '2vuy' and 'yuvs' as a plain interleave whose last pair, at an odd
// width, holds the row's last luma sample twice, whatever the rows held before: from planes of
// exactly their samples, so that nothing past them is read, into rows with a few bytes past
// each (or none), and a guard past the last, that stay as they were.
TEST(CdPixelsPlanar, Packed422RowsOfAnyWidthStayInTheirRows) {
    struct Case {
        int width, height, pad;
    };
    const Case cases[] = {{1, 1, 0},   {3, 2, 4},    {7, 3, 0}, {33, 2, 3}, {65, 3, 0},
                          {101, 2, 8}, {1919, 2, 0}, {2, 2, 0}, {18, 3, 0}, {30, 2, 4}};
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    std::mt19937 random(17);
    for (const Case& c : cases) {
        const int pairs = (c.width + 1) / 2;
        const int strides[4] = {c.width, pairs, pairs, 0};
        std::vector<uint8_t> planes[3];
        for (int p = 0; p < 3; ++p) {
            planes[p].resize(size_t(strides[p]) * size_t(c.height));
            for (uint8_t& b : planes[p])
                b = uint8_t(random());
        }
        const uint8_t* source[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
        const int stride = 4 * pairs + c.pad;
        // Where each pair's Cb, first luma, Cr and second luma go in the packed order.
        struct Order {
            AVPixelFormat to;
            int cb, y0, cr, y1;
        };
        for (const Order& order :
             {Order{AV_PIX_FMT_UYVY422, 0, 1, 2, 3}, Order{AV_PIX_FMT_YUYV422, 1, 0, 3, 2}})
            for (uint8_t before : {uint8_t(0x00), uint8_t(0xEE)}) {
                const size_t guard = 64;
                std::vector<uint8_t> expected(size_t(stride) * size_t(c.height) + guard, before);
                for (int y = 0; y < c.height; ++y)
                    for (int i = 0; i < pairs; ++i) {
                        uint8_t* out = expected.data() + size_t(y) * size_t(stride) + 4 * size_t(i);
                        const uint8_t* luma = planes[0].data() + size_t(y) * size_t(c.width);
                        out[order.cb] = planes[1][size_t(y) * size_t(pairs) + size_t(i)];
                        out[order.y0] = luma[2 * i];
                        out[order.cr] = planes[2][size_t(y) * size_t(pairs) + size_t(i)];
                        out[order.y1] = luma[std::min(2 * i + 1, c.width - 1)];
                    }
                for (pkLevel level : levels) {
                    pkSetLevel(level);
                    std::vector<uint8_t> ours(expected.size(), before);
                    uint8_t* target[4] = {ours.data(), nullptr, nullptr, nullptr};
                    const int targetStrides[4] = {stride, 0, 0, 0};
                    cdPixels::Converter converter;
                    ASSERT_TRUE(converter.Convert(source, strides, AV_PIX_FMT_YUV422P, target, targetStrides,
                                                  order.to, c.width, c.height));
                    EXPECT_EQ(ours, expected) << av_get_pix_fmt_name(order.to) << " " << c.width << "x"
                                              << c.height << " over " << int(before) << " at level " << level;
                }
            }
    }
    pkSetLevel(pkDetectedLevel());
}

// The pairings that take the converter's own rows rather than swscale's (their bytes are checked
// against swscale's above): planar YCbCr to '2vuy' and to 4:2:2 10-bit planes, 4:2:2 8-bit to
// 'yuvs' and '2vuy' to 4:2:2 10-bit planes.
bool OwnRows(AVPixelFormat from, AVPixelFormat to) {
    const AVPixelFormat planar[] = {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,
                                    AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE};
    const bool fromPlanar = std::find(std::begin(planar), std::end(planar), from) != std::end(planar);
    return ((to == AV_PIX_FMT_UYVY422 || to == AV_PIX_FMT_YUV422P10LE) && fromPlanar) ||
           (from == AV_PIX_FMT_YUV422P && to == AV_PIX_FMT_YUYV422) ||
           (from == AV_PIX_FMT_UYVY422 && to == AV_PIX_FMT_YUV422P10LE);
}

// swscale's packed 4:2:2 to 4:2:0 planes takes rows in pairs and leaves an odd height's last
// chroma row as the memory held it: the converter writes that row itself (checked below).
bool UnwrittenChroma(AVPixelFormat from, AVPixelFormat to, int height) {
    return (from == AV_PIX_FMT_UYVY422 || from == AV_PIX_FMT_YUYV422) && to == AV_PIX_FMT_YUV420P &&
           height % 2 != 0;
}

// Every conversion the sessions ask for writes the picture and nothing past its last row: into
// rows of exactly their bytes, rows padded as pixel buffers pad them, and padded rows from the
// bottom up, each filled beforehand and followed by a guard, from planes of exactly their samples.
// The rows hold what a picture of libavutil's own layout gets, which is swscale's bytes for the
// whole picture where swscale converts it, and the source's bytes between pictures of one format.
TEST(CdPixelsRows, EveryConversionKeepsToItsRows) {
    const AVPixelFormat froms[] = {AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,
                                   AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV420P10LE,
                                   AV_PIX_FMT_NV12,     AV_PIX_FMT_UYVY422,     AV_PIX_FMT_YUYV422,
                                   AV_PIX_FMT_BGRA,     AV_PIX_FMT_RGB24};
    // The direct formats of pixel buffers, and planes the encoders take.
    const AVPixelFormat tos[] = {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422,     AV_PIX_FMT_BGRA,
                                 AV_PIX_FMT_RGBA,    AV_PIX_FMT_ARGB,        AV_PIX_FMT_RGB24,
                                 AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P16LE};
    std::vector<int> widths;
    for (int width = 1; width <= 128; ++width)
        widths.push_back(width);
    widths.push_back(1920);
    constexpr uint8_t kBefore = 0xEE;
    constexpr size_t kGuard = 64, kSlack = 8;
    enum Rows { Tight, Padded, BottomUp };
    std::mt19937 random(23);
    for (const AVPixelFormat from : froms)
        for (const AVPixelFormat to : tos)
            for (const int width : widths)
                for (const int height : {1, 3, 37}) {
                    // Every width up to 128 in a row or three; pictures taller than a few rows, which
                    // take swscale's rows straight into packed rows but for their last ones, at some
                    // widths of each kind and at 1920.
                    const bool some = width % 8 == 1 || width % 16 == 0;
                    if (height == 37 ? !some : width > 128) continue;
                    const std::string what = std::string(av_get_pix_fmt_name(from)) + " to " +
                                             av_get_pix_fmt_name(to) + " " + std::to_string(width) + "x" +
                                             std::to_string(height);
                    const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(from);
                    std::vector<uint8_t> planes[4];
                    size_t sizes[4] = {};
                    const uint8_t* source[4] = {};
                    int sourceStrides[4] = {};
                    for (int p = 0; p < av_pix_fmt_count_planes(from); ++p) {
                        const int rows =
                            p == 1 || p == 2 ? AV_CEIL_RSHIFT(height, in->log2_chroma_h) : height;
                        sourceStrides[p] = av_image_get_linesize(from, width, p);
                        sizes[p] = size_t(sourceStrides[p]) * size_t(rows);
                        // swscale reads a pixel past the rows of 24-bit RGB at odd widths: zeros
                        // after the last, so that its bytes do not depend on what the memory held.
                        planes[p].assign(sizes[p] + kSlack, 0);
                        for (size_t i = 0; i < sizes[p]; ++i)
                            planes[p][i] = uint8_t(in->comp[0].depth > 8 ? random() % 4 : random());
                        source[p] = planes[p].data();
                    }
                    cdPixels::Converter converter;
                    const Picture roomy(to, width, height);
                    ASSERT_TRUE(converter.Convert(source, sourceStrides, from, roomy.frame->data,
                                                  roomy.frame->linesize, to, width, height))
                        << what;
                    const std::vector<uint8_t> expected = Bytes(roomy.frame);
                    if (from == to) {
                        std::vector<uint8_t> copied;
                        for (int p = 0; p < 4; ++p)
                            copied.insert(copied.end(), planes[p].begin(),
                                          planes[p].begin() + std::ptrdiff_t(sizes[p]));
                        EXPECT_EQ(expected, copied) << what;
                    } else if (!OwnRows(from, to) && !UnwrittenChroma(from, to, height)) {
                        const Picture whole(to, width, height);
                        SwsContext* context = sws_getContext(width, height, from, width, height, to,
                                                             SWS_BICUBIC, nullptr, nullptr, nullptr);
                        ASSERT_NE(context, nullptr) << what;
                        EXPECT_EQ(sws_scale(context, source, sourceStrides, 0, height, whole.frame->data,
                                            whole.frame->linesize),
                                  height);
                        sws_freeContext(context);
                        EXPECT_EQ(expected, Bytes(whole.frame)) << what;
                    }
                    const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(to);
                    for (const Rows layout : {Tight, Padded, BottomUp}) {
                        std::vector<uint8_t> memory[4];
                        uint8_t* target[4] = {};
                        int targetStrides[4] = {}, used[4] = {}, rows[4] = {};
                        const int count = av_pix_fmt_count_planes(to);
                        for (int p = 0; p < count; ++p) {
                            used[p] = av_image_get_linesize(to, width, p);
                            rows[p] = p == 1 || p == 2 ? AV_CEIL_RSHIFT(height, out->log2_chroma_h) : height;
                            const int stride = layout == Tight ? used[p] : (used[p] + 63) / 64 * 64;
                            memory[p].assign(size_t(stride) * size_t(rows[p]) + kGuard, kBefore);
                            target[p] = memory[p].data();
                            targetStrides[p] = stride;
                            if (layout == BottomUp) {
                                target[p] += size_t(stride) * size_t(rows[p] - 1);
                                targetStrides[p] = -stride;
                            }
                        }
                        ASSERT_TRUE(converter.Convert(source, sourceStrides, from, target, targetStrides, to,
                                                      width, height))
                            << what;
                        std::vector<uint8_t> written;
                        for (int p = 0; p < count; ++p) {
                            for (int y = 0; y < rows[p]; ++y) {
                                const uint8_t* row = target[p] + std::ptrdiff_t(y) * targetStrides[p];
                                written.insert(written.end(), row, row + used[p]);
                            }
                            // Past the bytes of the row that ends last in memory.
                            const size_t end =
                                size_t(std::abs(targetStrides[p])) * size_t(rows[p] - 1) + size_t(used[p]);
                            const auto past =
                                std::find_if(memory[p].begin() + std::ptrdiff_t(end), memory[p].end(),
                                             [](uint8_t b) { return b != kBefore; });
                            EXPECT_EQ(past, memory[p].end())
                                << what << " rows " << layout << " plane " << p << ": written "
                                << past - memory[p].begin() - std::ptrdiff_t(end)
                                << " bytes past the last row";
                        }
                        EXPECT_EQ(written, expected) << what << " rows " << layout;
                    }
                }
}

// '2vuy' and 'yuvs' pictures of an odd height go to 4:2:0 planes with the chroma of their last
// row, that row paired with itself, whatever the planes held, and the other rows as swscale
// averages each pair of rows.
TEST(CdPixelsRows, Packed422ToPlanar420KeepsTheLastRowsChroma) {
    std::mt19937 random(31);
    for (const AVPixelFormat from : {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422})
        for (const int width : {1, 2, 7, 8, 33})
            for (const int height : {1, 2, 3, 5}) {
                const std::string what = std::string(av_get_pix_fmt_name(from)) + " " +
                                         std::to_string(width) + "x" + std::to_string(height);
                const int stride = av_image_get_linesize(from, width, 0);
                std::vector<uint8_t> rows(size_t(stride) * size_t(height));
                for (uint8_t& b : rows)
                    b = uint8_t(random());
                const uint8_t* source[4] = {rows.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {stride, 0, 0, 0};
                const Picture whole(AV_PIX_FMT_YUV420P, width, height);
                SwsContext* context = sws_getContext(width, height, from, width, height, AV_PIX_FMT_YUV420P,
                                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
                ASSERT_NE(context, nullptr);
                ASSERT_EQ(
                    sws_scale(context, source, strides, 0, height, whole.frame->data, whole.frame->linesize),
                    height);
                sws_freeContext(context);
                const int cb = from == AV_PIX_FMT_UYVY422 ? 0 : 1;
                const int chromaWidth = (width + 1) / 2, chromaRows = (height + 1) / 2;
                for (const uint8_t before : {uint8_t(0x00), uint8_t(0xFF)}) {
                    const Picture ours(AV_PIX_FMT_YUV420P, width, height);
                    for (int p = 0; p < 3; ++p)
                        std::fill_n(ours.frame->data[p], size_t(ours.frame->linesize[p]) * size_t(height),
                                    before);
                    cdPixels::Converter converter;
                    ASSERT_TRUE(converter.Convert(source, strides, from, ours.frame->data,
                                                  ours.frame->linesize, AV_PIX_FMT_YUV420P, width, height));
                    for (int p = 0; p < 3; ++p) {
                        const int count = p == 0 ? width : chromaWidth, lines = p == 0 ? height : chromaRows;
                        for (int y = 0; y < lines; ++y)
                            for (int x = 0; x < count; ++x) {
                                const uint8_t got = ours.frame->data[p][y * ours.frame->linesize[p] + x];
                                const bool own = p > 0 && height % 2 != 0 && y == chromaRows - 1;
                                const uint8_t want =
                                    own ? rows[size_t(height - 1) * size_t(stride) +
                                               size_t(4 * x + cb + 2 * (p - 1))]
                                        : whole.frame->data[p][y * whole.frame->linesize[p] + x];
                                EXPECT_EQ(got, want) << what << " plane " << p << " at " << x << "," << y
                                                     << " over " << int(before);
                            }
                    }
                }
            }
}

// Chroma rows at the ends of the byte range, which the bicubic taps' negative lobes push past
// them, go to '2vuy' with swscale's bytes too: stripes of 0 and 255 a row or a few rows high,
// a step between columns, and planes all 0 or all 255.
TEST(CdPixelsPlanar, ExtremeChromaGivesSwscaleBicubicBytes) {
    const int width = 200, height = 64;
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    const std::function<uint8_t(int, int, int)> patterns[] = {
        [](int, int y, int) { return uint8_t(y % 2 ? 255 : 0); },
        [](int, int y, int p) { return uint8_t((y / 3 + p) % 2 ? 255 : 0); },
        [](int x, int y, int p) { return uint8_t((x > 37) != (y % 4 < 2 - p) ? 255 : 0); },
        [](int, int, int) { return uint8_t(255); },
        [](int, int, int) { return uint8_t(0); },
    };
    for (size_t k = 0; k < std::size(patterns); ++k) {
        Picture source(AV_PIX_FMT_YUV420P, width, height);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? height / 2 : height); ++y)
                for (int x = 0; x < (p ? width / 2 : width); ++x)
                    source.frame->data[p][y * source.frame->linesize[p] + x] = patterns[k](x, y, p);
        Picture theirs(AV_PIX_FMT_UYVY422, width, height);
        SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_UYVY422,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        ASSERT_EQ(sws_scale(sws, source.frame->data, source.frame->linesize, 0, height, theirs.frame->data,
                            theirs.frame->linesize),
                  height);
        sws_freeContext(sws);
        for (pkLevel level : levels) {
            pkSetLevel(level);
            Picture ours(AV_PIX_FMT_UYVY422, width, height);
            cdPixels::Converter converter;
            ASSERT_TRUE(converter.Convert(source.frame->data, source.frame->linesize, AV_PIX_FMT_YUV420P,
                                          ours.frame->data, ours.frame->linesize, AV_PIX_FMT_UYVY422, width,
                                          height));
            EXPECT_EQ(Bytes(ours.frame), Bytes(theirs.frame)) << "pattern " << k << " at level " << level;
        }
    }
    pkSetLevel(pkDetectedLevel());
}

} // namespace

namespace {

uint16_t ReferenceAt(const AVFrame* f, int plane, int x, int y) {
    const uint8_t* p = f->data[plane] + y * f->linesize[plane] + 2 * x;
    return uint16_t(p[0] | p[1] << 8);
}

void ReferenceSet(AVFrame* f, int plane, int x, int y, unsigned v) {
    uint8_t* p = f->data[plane] + y * f->linesize[plane] + 2 * x;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void ReferencePut(uint8_t* p, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(w >> (8 * i));
}

// The packing sample by sample, with every index clamped, as the rows were once made.
void ReferencePack(const AVFrame* f, uint32_t format, uint8_t* rows, int bytesPerRow, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + y * bytesPerRow;
        if (format == pxFormatV210) {
            const int chromaWidth = (width + 1) / 2;
            for (int x = 0; x < width; x += 6) {
                unsigned l[6], b[3], r[3];
                for (int i = 0; i < 6; ++i)
                    l[i] = ReferenceAt(f, 0, std::min(x + i, width - 1), y);
                for (int i = 0; i < 3; ++i) {
                    b[i] = ReferenceAt(f, 1, std::min(x / 2 + i, chromaWidth - 1), y);
                    r[i] = ReferenceAt(f, 2, std::min(x / 2 + i, chromaWidth - 1), y);
                }
                uint8_t* g = row + (x / 6) * 16;
                ReferencePut(g, b[0] | l[0] << 10 | r[0] << 20);
                ReferencePut(g + 4, l[1] | b[1] << 10 | l[2] << 20);
                ReferencePut(g + 8, r[1] | l[3] << 10 | b[2] << 20);
                ReferencePut(g + 12, l[4] | r[2] << 10 | l[5] << 20);
            }
            const int written = (width + 5) / 6 * 16;
            const int line = std::min((width + 47) / 48 * 128, bytesPerRow);
            if (line > written) std::fill(row + written, row + line, 0);
        } else if (format == pxFormatV410) {
            for (int x = 0; x < width; ++x)
                ReferencePut(row + 4 * x, unsigned(ReferenceAt(f, 1, x, y)) << 2 |
                                              unsigned(ReferenceAt(f, 0, x, y)) << 12 |
                                              unsigned(ReferenceAt(f, 2, x, y)) << 22);
        } else {
            for (int x = 0; x < width; ++x) {
                const unsigned v[4] = {0xFFFF, ReferenceAt(f, 0, x, y), ReferenceAt(f, 1, x, y),
                                       ReferenceAt(f, 2, x, y)};
                for (int i = 0; i < 4; ++i) {
                    row[8 * x + 2 * i] = uint8_t(v[i]);
                    row[8 * x + 2 * i + 1] = uint8_t(v[i] >> 8);
                }
            }
        }
    }
}

void ReferenceUnpack(const uint8_t* rows, int bytesPerRow, uint32_t format, AVFrame* f, int width,
                     int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + y * bytesPerRow;
        auto word = [](const uint8_t* p) {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        };
        if (format == pxFormatV210) {
            for (int x = 0; x < width; x += 6) {
                unsigned s[12];
                for (int w = 0; w < 4; ++w)
                    for (int k = 0; k < 3; ++k)
                        s[3 * w + k] = (word(row + (x / 6) * 16 + 4 * w) >> (10 * k)) & 0x3FF;
                const unsigned l[6] = {s[1], s[3], s[5], s[7], s[9], s[11]};
                for (int i = 0; i < 6 && x + i < width; ++i)
                    ReferenceSet(f, 0, x + i, y, l[i]);
                for (int i = 0; i < 3 && x + 2 * i < width; ++i) {
                    ReferenceSet(f, 1, x / 2 + i, y, s[4 * i]);
                    ReferenceSet(f, 2, x / 2 + i, y, s[4 * i + 2]);
                }
            }
        } else if (format == pxFormatV410) {
            for (int x = 0; x < width; ++x) {
                const uint32_t w = word(row + 4 * x);
                ReferenceSet(f, 1, x, y, (w >> 2) & 0x3FF);
                ReferenceSet(f, 0, x, y, (w >> 12) & 0x3FF);
                ReferenceSet(f, 2, x, y, (w >> 22) & 0x3FF);
            }
        } else {
            for (int x = 0; x < width; ++x)
                for (int p = 0; p < 3; ++p)
                    ReferenceSet(f, p, x, y, unsigned(row[8 * x + 2 + 2 * p] | row[8 * x + 3 + 2 * p] << 8));
        }
    }
}

std::vector<uint8_t> Planes(const AVFrame* f) {
    std::vector<uint8_t> bytes;
    for (int p = 0; p < 3; ++p)
        bytes.insert(bytes.end(), f->data[p], f->data[p] + f->linesize[p] * f->height);
    return bytes;
}

// Packing and unpacking give the bytes of the sample-by-sample loops, words above ten bits
// and padding included, at widths around the six-pixel groups and 48-pixel lines, and around
// where the vector loops of one and of two groups a step begin and end.
TEST(CdPixelsPacking, RowsMatchTheSampleBySampleLoops) {
    const uint32_t formats[] = {pxFormatV210, pxFormatV410, pxFormatY416};
    const int widths[] = {1,  2,  5,  6,  7,  12, 13, 14, 18, 20, 21, 22, 23, 24, 26, 27,  30,   32,   33,
                          34, 35, 36, 37, 38, 40, 42, 44, 47, 48, 49, 50, 61, 62, 96, 720, 1280, 1920, 1921};
    std::mt19937 random(5);
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    for (pkLevel level : levels)
        for (uint32_t format : formats)
            for (int width : widths)
                for (int height : {1, 3}) {
                    pkSetLevel(level);
                    const std::string what = std::to_string(format) + " " + std::to_string(width) + "x" +
                                             std::to_string(height) + " at level " + std::to_string(level);
                    const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(format, 0, width)) + 64;
                    Picture planar(cdPixels::PlanarFormat(format), width, height);
                    for (int p = 0; p < 3; ++p)
                        for (int i = 0; i < planar.frame->linesize[p] * height; ++i)
                            planar.frame->data[p][i] = uint8_t(random());
                    std::vector<uint8_t> ours(size_t(bytesPerRow) * size_t(height), 0xA5), theirs = ours;
                    cdPixels::Pack(planar.frame, format, ours.data(), bytesPerRow, width, height);
                    ReferencePack(planar.frame, format, theirs.data(), bytesPerRow, width, height);
                    EXPECT_EQ(ours, theirs) << what;

                    for (uint8_t& b : ours)
                        b = uint8_t(random());
                    Picture back(cdPixels::PlanarFormat(format), width, height),
                        expected(cdPixels::PlanarFormat(format), width, height);
                    for (AVFrame* f : {back.frame, expected.frame})
                        for (int p = 0; p < 3; ++p)
                            std::fill(f->data[p], f->data[p] + f->linesize[p] * height, 0x5A);
                    cdPixels::Unpack(ours.data(), bytesPerRow, format, back.frame, width, height);
                    ReferenceUnpack(ours.data(), bytesPerRow, format, expected.frame, width, height);
                    EXPECT_EQ(Planes(back.frame), Planes(expected.frame)) << what;
                }
    pkSetLevel(pkDetectedLevel());
}

} // namespace

namespace {

// Planes in memory of our own, at any offset and stride, for destinations that are not
// aligned as frame buffers are.
struct LoosePlanes {
    std::vector<uint8_t> storage[3];
    AVFrame* frame = av_frame_alloc();
    LoosePlanes(int width, int height, int extraWords, int offsetWords) {
        frame->format = AV_PIX_FMT_YUV422P10LE;
        frame->width = width;
        frame->height = height;
        for (int p = 0; p < 3; ++p) {
            const int samples = p == 0 ? width : (width + 1) / 2;
            frame->linesize[p] = 2 * (samples + extraWords);
            storage[p].assign(size_t(frame->linesize[p]) * size_t(height) + 2 * size_t(offsetWords), 0x5A);
            frame->data[p] = storage[p].data() + 2 * offsetWords;
        }
    }
    ~LoosePlanes() { av_frame_free(&frame); }
    LoosePlanes(const LoosePlanes&) = delete;
    LoosePlanes& operator=(const LoosePlanes&) = delete;
};

// v210 rows unpack to the sample-by-sample loop's bytes at every level: every ten-bit value
// in every field of the group (the words' top two bits set at random, which must not leak),
// widths on both sides of the vector loops' steps of one, two and sixteen groups, rows and
// planes that start off any alignment, and strides with padding, where nothing may be written.
TEST(CdPixelsPacking, V210RowsUnpackAlikeAtEveryLevel) {
    struct Case {
        int width, height;
        int rowPad, rowOffset;     // bytes past the rows' minimum; where the first row starts
        int planePad, planeOffset; // the same for the planes, in samples
    };
    const Case cases[] = {
        {1920, 4, 0, 0, 0, 0}, {1920, 4, 0, 1, 0, 1},  {1920, 2, 48, 7, 3, 5}, {1921, 3, 4, 3, 1, 3},
        {1280, 2, 0, 2, 0, 0}, {1279, 2, 16, 0, 2, 1}, {720, 3, 0, 5, 9, 0},   {95, 5, 0, 0, 0, 0},
        {96, 5, 12, 1, 1, 1},  {97, 3, 0, 3, 0, 2},    {101, 3, 0, 0, 0, 1},   {102, 3, 4, 2, 0, 0},
        {108, 2, 0, 1, 1, 0},  {143, 2, 0, 0, 0, 3},   {144, 2, 8, 3, 0, 0},   {190, 2, 0, 2, 2, 2},
        {191, 2, 0, 0, 0, 1},  {192, 2, 0, 1, 0, 0},   {197, 2, 12, 0, 1, 0},  {288, 2, 0, 3, 0, 1},
        {1, 2, 0, 1, 0, 1},    {5, 2, 0, 0, 0, 0},     {6, 2, 0, 3, 1, 0},     {17, 2, 4, 0, 0, 1},
    };
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    std::mt19937 random(11);
    for (const Case& c : cases) {
        const int groups = (c.width + 5) / 6;
        const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(pxFormatV210, 0, c.width)) + c.rowPad;
        std::vector<uint8_t> buffer(size_t(bytesPerRow) * size_t(c.height) + size_t(c.rowOffset));
        for (uint8_t& b : buffer)
            b = uint8_t(random());
        uint8_t* rows = buffer.data() + c.rowOffset;
        // Field f of group k in row y holds (y * groups + k + 77 * f) mod 1024: a row of 1920
        // pixels four high takes every value in every field.
        for (int y = 0; y < c.height; ++y)
            for (int k = 0; k < groups; ++k)
                for (int w = 0; w < 4; ++w) {
                    uint32_t word = uint32_t(random()) << 30;
                    for (int f = 0; f < 3; ++f)
                        word |= uint32_t((y * groups + k + 77 * (3 * w + f)) % 1024) << (10 * f);
                    ReferencePut(rows + size_t(y) * size_t(bytesPerRow) + 16 * size_t(k) + 4 * size_t(w),
                                 word);
                }
        LoosePlanes expected(c.width, c.height, c.planePad, c.planeOffset);
        ReferenceUnpack(rows, bytesPerRow, pxFormatV210, expected.frame, c.width, c.height);
        for (pkLevel level : levels) {
            pkSetLevel(level);
            LoosePlanes ours(c.width, c.height, c.planePad, c.planeOffset);
            cdPixels::Unpack(rows, bytesPerRow, pxFormatV210, ours.frame, c.width, c.height);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(ours.storage[p], expected.storage[p])
                    << "plane " << p << ", width " << c.width << ", rows +" << c.rowPad << " at "
                    << c.rowOffset << ", planes +" << c.planePad << " at " << c.planeOffset << ", level "
                    << level;
        }
    }
    pkSetLevel(pkDetectedLevel());
}

// v210 rows pack to the sample-by-sample loop's bytes at every level from planes that start off
// any alignment and have padded strides, into rows that do too: every width up to where the
// two-group steps run twice a turn and once more, and a few picture widths, with random 16-bit
// words whose bits above ten must come out as the loop's or of the fields has them. Nothing past
// a row's 48-pixel lines or before the first row may be written.
TEST(CdPixelsPacking, V210RowsPackAlikeAtEveryLevel) {
    struct Case {
        int width, height;
        int rowPad, rowOffset;     // bytes past the rows' minimum; where the first row starts
        int planePad, planeOffset; // the same for the planes, in samples
    };
    std::vector<Case> cases = {
        {1920, 3, 0, 0, 0, 0},  {1920, 2, 64, 1, 3, 1}, {1921, 3, 4, 3, 1, 3}, {1280, 2, 0, 2, 0, 5},
        {1279, 2, 16, 0, 2, 1}, {720, 3, 0, 5, 9, 0},   {722, 2, 8, 7, 1, 2},
    };
    for (int width = 1; width <= 120; ++width)
        cases.push_back({width, 2, 4 * (width % 3), width % 5, width % 4, width % 3});
    std::vector<pkLevel> levels = {pkDetectedLevel()};
    if (levels[0] != pkLevelBaseline) levels.push_back(pkLevelBaseline);
    std::mt19937 random(13);
    for (const Case& c : cases) {
        LoosePlanes planes(c.width, c.height, c.planePad, c.planeOffset);
        for (std::vector<uint8_t>& plane : planes.storage)
            for (uint8_t& b : plane)
                b = uint8_t(random());
        const int bytesPerRow = int(pxFormatGetMinimumBytesPerRow(pxFormatV210, 0, c.width)) + c.rowPad;
        std::vector<uint8_t> expected(size_t(bytesPerRow) * size_t(c.height) + size_t(c.rowOffset));
        for (uint8_t& b : expected)
            b = uint8_t(random());
        const std::vector<uint8_t> before = expected;
        ReferencePack(planes.frame, pxFormatV210, expected.data() + c.rowOffset, bytesPerRow, c.width,
                      c.height);
        for (pkLevel level : levels) {
            pkSetLevel(level);
            std::vector<uint8_t> ours = before;
            cdPixels::Pack(planes.frame, pxFormatV210, ours.data() + c.rowOffset, bytesPerRow, c.width,
                           c.height);
            EXPECT_EQ(ours, expected)
                << "width " << c.width << ", rows +" << c.rowPad << " at " << c.rowOffset << ", planes +"
                << c.planePad << " at " << c.planeOffset << ", level " << level;
        }
    }
    pkSetLevel(pkDetectedLevel());
}

} // namespace

// swscale's own rows from 8-bit planar 4:2:0 and 4:2:2 to alpha-first 32-bit and to 48-bit RGB
// leave the last pixel of an odd width unwritten at even heights, in a picture of its own as well;
// the converter writes it (checked below).
static bool UnwrittenLastPixel(AVPixelFormat from, AVPixelFormat to, int width, int height) {
    return (from == AV_PIX_FMT_YUV420P || from == AV_PIX_FMT_YUV422P || from == AV_PIX_FMT_YUVA420P) &&
           (to == AV_PIX_FMT_ARGB || to == AV_PIX_FMT_RGB48LE) && width % 2 != 0 && height % 2 == 0;
}

// Those pictures get every byte of their rows, whatever the rows held, and the bytes swscale gives
// the same picture a pixel wider, its last column twice, cut to their width; through one converter
// from picture to picture, so that a last pixel left from the one before shows.
TEST(CdPixelsRows, OddWidthsToAlphaFirstAndWideRgbWriteTheirLastPixel) {
    std::mt19937 random(43);
    cdPixels::Converter converter;
    for (const AVPixelFormat from :
         {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVA420P})
        for (const AVPixelFormat to : {AV_PIX_FMT_ARGB, AV_PIX_FMT_ABGR, AV_PIX_FMT_RGB48LE, AV_PIX_FMT_BGRA})
            for (const int width : {1, 5, 33, 101})
                for (const int height : {2, 8, 40}) {
                    const std::string what = std::string(av_get_pix_fmt_name(from)) + " to " +
                                             av_get_pix_fmt_name(to) + " " + std::to_string(width) + "x" +
                                             std::to_string(height);
                    const Picture wider(from, width + 1, height);
                    const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(from);
                    for (int p = 0; p < av_pix_fmt_count_planes(from); ++p) {
                        const int rows =
                            p == 1 || p == 2 ? AV_CEIL_RSHIFT(height, in->log2_chroma_h) : height;
                        for (int i = 0; i < wider.frame->linesize[p] * rows; ++i)
                            wider.frame->data[p][i] = uint8_t(random());
                        if (p == 0 || p == 3)
                            for (int y = 0; y < rows; ++y) {
                                uint8_t* row = wider.frame->data[p] + y * wider.frame->linesize[p];
                                row[width] = row[width - 1];
                            }
                    }
                    const Picture theirs(to, width + 1, height);
                    SwsContext* context = sws_getContext(width + 1, height, from, width + 1, height, to,
                                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
                    ASSERT_NE(context, nullptr) << what;
                    ASSERT_EQ(sws_scale(context, wider.frame->data, wider.frame->linesize, 0, height,
                                        theirs.frame->data, theirs.frame->linesize),
                              height);
                    sws_freeContext(context);
                    const int used = av_image_get_linesize(to, width, 0);
                    std::vector<uint8_t> expected;
                    for (int y = 0; y < height; ++y)
                        expected.insert(expected.end(), theirs.frame->data[0] + y * theirs.frame->linesize[0],
                                        theirs.frame->data[0] + y * theirs.frame->linesize[0] + used);
                    for (const uint8_t before : {uint8_t(0x00), uint8_t(0xFF)}) {
                        const int stride = (used + 63) / 64 * 64;
                        std::vector<uint8_t> memory(size_t(stride) * size_t(height), before);
                        uint8_t* target[4] = {memory.data(), nullptr, nullptr, nullptr};
                        const int strides[4] = {stride, 0, 0, 0};
                        ASSERT_TRUE(converter.Convert(wider.frame->data, wider.frame->linesize, from, target,
                                                      strides, to, width, height))
                            << what;
                        std::vector<uint8_t> written;
                        for (int y = 0; y < height; ++y)
                            written.insert(written.end(), memory.data() + size_t(y) * size_t(stride),
                                           memory.data() + size_t(y) * size_t(stride) + size_t(used));
                        EXPECT_EQ(written, expected) << what << " over " << int(before);
                    }
                }
}

// One converter, kept from picture to picture as the sessions keep theirs, takes pictures of every
// height up to 40 (the ones whose rows go in two slices and the ones that do not), of a few widths,
// between formats of 8, 10 and 16 bits, with and without alpha, from rows read top down and bottom
// up, into rows written either way, in an order that changes the size or the formats at almost
// every call and puts a refused call between some: each gives the bytes swscale gives the whole
// picture with a context of its own.
TEST(CdPixelsRows, AKeptConverterGivesWholePictureBytes) {
    const AVPixelFormat froms[] = {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV410P,
                                   AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P16LE, AV_PIX_FMT_YUVA420P,
                                   AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_NV12,        AV_PIX_FMT_P010LE,
                                   AV_PIX_FMT_UYVY422,     AV_PIX_FMT_YUYV422,     AV_PIX_FMT_BGRA,
                                   AV_PIX_FMT_RGB24,       AV_PIX_FMT_RGBA64LE,    AV_PIX_FMT_GRAY8};
    const AVPixelFormat tos[] = {AV_PIX_FMT_BGRA,    AV_PIX_FMT_RGBA,        AV_PIX_FMT_ARGB,
                                 AV_PIX_FMT_RGB24,   AV_PIX_FMT_YUYV422,     AV_PIX_FMT_RGB48LE,
                                 AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P16LE, AV_PIX_FMT_YUVA444P};
    struct Case {
        AVPixelFormat from, to;
        int width, height;
        bool sourceUp, targetUp;
    };
    std::vector<Case> cases;
    for (const AVPixelFormat from : froms)
        for (const AVPixelFormat to : tos)
            for (int height = 1; height <= 40; ++height) {
                if (from == to || OwnRows(from, to) || UnwrittenChroma(from, to, height)) continue;
                const int width = (const int[]){1, 2, 7, 33, 64}[height % 5];
                if (UnwrittenLastPixel(from, to, width, height)) continue; // checked above
                cases.push_back({from, to, width, height, height % 3 == 0, height % 4 == 1});
            }
    std::mt19937 random(41);
    std::shuffle(cases.begin(), cases.end(), random);
    cdPixels::Converter converter;
    for (const Case& c : cases) {
        const std::string what = std::string(av_get_pix_fmt_name(c.from)) + " to " +
                                 av_get_pix_fmt_name(c.to) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + (c.sourceUp ? " from bottom-up rows" : "") +
                                 (c.targetUp ? " into bottom-up rows" : "");
        Picture source(c.from, c.width, c.height);
        const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(c.from);
        for (int p = 0; p < av_pix_fmt_count_planes(c.from); ++p) {
            const int rows = p == 1 || p == 2 ? AV_CEIL_RSHIFT(c.height, in->log2_chroma_h) : c.height;
            for (int i = 0; i < source.frame->linesize[p] * rows; ++i)
                source.frame->data[p][i] = uint8_t(random());
        }
        // The rows read bottom up hold the picture upside down in memory; swscale reads it so too.
        const uint8_t* rows[4] = {};
        int strides[4] = {};
        for (int p = 0; p < 4; ++p) {
            const int count = p == 1 || p == 2 ? AV_CEIL_RSHIFT(c.height, in->log2_chroma_h) : c.height;
            rows[p] = source.frame->data[p];
            strides[p] = source.frame->linesize[p];
            if (c.sourceUp && rows[p] != nullptr) {
                rows[p] += std::ptrdiff_t(count - 1) * strides[p];
                strides[p] = -strides[p];
            }
        }
        const Picture whole(c.to, c.width, c.height);
        SwsContext* context = sws_getContext(c.width, c.height, c.from, c.width, c.height, c.to, SWS_BICUBIC,
                                             nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr) << what;
        ASSERT_EQ(sws_scale(context, rows, strides, 0, c.height, whole.frame->data, whole.frame->linesize),
                  c.height)
            << what;
        sws_freeContext(context);
        // A call that is refused (a plane missing) before some.
        if (c.height % 7 == 0) {
            const Picture other(c.to, c.width + 1, c.height + 1);
            uint8_t* missing[4] = {nullptr, other.frame->data[1], other.frame->data[2], other.frame->data[3]};
            EXPECT_FALSE(converter.Convert(rows, strides, c.from, missing, other.frame->linesize, c.to,
                                           c.width + 1, c.height + 1))
                << what;
        }
        const Picture ours(c.to, c.width, c.height);
        const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(c.to);
        uint8_t* target[4] = {};
        int targetStrides[4] = {};
        for (int p = 0; p < 4; ++p) {
            const int count = p == 1 || p == 2 ? AV_CEIL_RSHIFT(c.height, out->log2_chroma_h) : c.height;
            target[p] = ours.frame->data[p];
            targetStrides[p] = ours.frame->linesize[p];
            if (c.targetUp && target[p] != nullptr) {
                target[p] += std::ptrdiff_t(count - 1) * targetStrides[p];
                targetStrides[p] = -targetStrides[p];
            }
        }
        ASSERT_TRUE(converter.Convert(rows, strides, c.from, target, targetStrides, c.to, c.width, c.height))
            << what;
        if (c.targetUp) {
            // Bottom-up rows hold the picture upside down in memory: read them back in order.
            Picture upright(c.to, c.width, c.height);
            const uint8_t* back[4] = {target[0], target[1], target[2], target[3]};
            av_image_copy(upright.frame->data, upright.frame->linesize, back, targetStrides, c.to, c.width,
                          c.height);
            EXPECT_EQ(Bytes(upright.frame), Bytes(whole.frame)) << what;
        } else {
            EXPECT_EQ(Bytes(ours.frame), Bytes(whole.frame)) << what;
        }
    }
}
