#include "codecs/cdPixels.h"
#include "codecs/vtSession.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

struct Coded {
    Bytes bytes;
    int64_t pts = 0, dts = 0;
};

// A moving picture with fine detail, so that every filter tap shows.
void Draw(AVFrame* picture, int index) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int rows =
            plane == 0 || picture->format != AV_PIX_FMT_YUV420P ? picture->height : picture->height / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < picture->width >> shift; ++x) {
                const int value = ((x * 7 + y * 3 + index * 5) ^ (x * y >> 3)) & 0xFF;
                if (picture->format == AV_PIX_FMT_YUV420P)
                    picture->data[plane][y * picture->linesize[plane] + x] = uint8_t(value);
                else
                    reinterpret_cast<uint16_t*>(picture->data[plane] + y * picture->linesize[plane])[x] =
                        uint16_t(64 + value * 3);
            }
    }
}

// count pictures coded with libavcodec's encoder, in decode order.
std::vector<Coded> Encode(const char* encoder, AVPixelFormat format, int width, int height, int count) {
    std::vector<Coded> coded;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) {
        ADD_FAILURE() << "libavcodec has no " << encoder;
        return coded;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = {1, 25};
    context->gop_size = 12;
    context->max_b_frames = 2;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) ADD_FAILURE() << "cannot open " << encoder;
    AVFrame* picture = av_frame_alloc();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture, 0);
    AVPacket* packet = av_packet_alloc();
    auto take = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            coded.push_back({Bytes(packet->data, packet->data + packet->size), packet->pts, packet->dts});
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(picture);
        Draw(picture, i);
        picture->pts = i;
        avcodec_send_frame(context, picture);
        take();
    }
    avcodec_send_frame(context, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return coded;
}

// The rows a picture of the format holds, without padding.
Bytes Rows(const uint8_t* base, int bytesPerRow, uint32_t format, int width, int height) {
    const int64_t used = pxFormatGetMinimumBytesPerRow(format, 0, width);
    Bytes rows;
    for (int y = 0; y < height; ++y)
        rows.insert(rows.end(), base + int64_t(y) * bytesPerRow, base + int64_t(y) * bytesPerRow + used);
    return rows;
}

// What a conversion on one thread makes of each picture libavcodec decodes
// from the frames, in the order it gives them.
std::vector<Bytes> Reference(AVCodecID id, const std::vector<Coded>& frames, uint32_t format, int width,
                             int height) {
    std::vector<Bytes> pictures;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) ADD_FAILURE() << "no decoder";
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    cdPixels::Converter converter;
    Bytes target(size_t(pxFormatGetMinimumBytesPerRow(format, 0, width)) * size_t(height));
    const int stride = int(target.size()) / height;
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            uint8_t* rows[4] = {target.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {stride, 0, 0, 0};
            if (cdPixels::DirectFormat(format) != AV_PIX_FMT_NONE) {
                EXPECT_TRUE(converter.Convert(frame->data, frame->linesize, AVPixelFormat(frame->format),
                                              rows, strides, cdPixels::DirectFormat(format), width, height));
            } else {
                AVFrame* planar = av_frame_alloc();
                planar->format = cdPixels::PlanarFormat(format);
                planar->width = width;
                planar->height = height;
                av_frame_get_buffer(planar, 0);
                EXPECT_TRUE(converter.Convert(frame->data, frame->linesize, AVPixelFormat(frame->format),
                                              planar->data, planar->linesize, AVPixelFormat(planar->format),
                                              width, height));
                cdPixels::Pack(planar, format, target.data(), stride, width, height);
                av_frame_free(&planar);
            }
            pictures.push_back(Rows(target.data(), stride, format, width, height));
            av_frame_unref(frame);
        }
    };
    for (const Coded& coded : frames) {
        av_new_packet(packet, int(coded.bytes.size()));
        std::memcpy(packet->data, coded.bytes.data(), coded.bytes.size());
        packet->pts = coded.pts;
        packet->dts = coded.dts;
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// What the call-backs brought, in the order they came; checks that no two
// call-backs of a session ever run at once.
struct Received {
    struct Call {
        intptr_t source;
        int status;
        unsigned info;
        int64_t time;
        Bytes rows;
    };
    std::mutex lock;
    std::vector<Call> calls;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    static void Callback(void* context, void* sourceFrame, int status, unsigned info, pxBufferRef image,
                         int64_t time, int64_t) {
        auto* self = static_cast<Received*>(context);
        if (self->inside.fetch_add(1) != 0) self->overlapped = true;
        Call call{reinterpret_cast<intptr_t>(sourceFrame), status, info, time, {}};
        if (image != nullptr) {
            pxBufferLockBaseAddress(image, pxLockReadOnly);
            call.rows = Rows(static_cast<const uint8_t*>(pxBufferGetBaseAddress(image)),
                             pxBufferGetBytesPerRow(image), pxBufferGetPixelFormat(image),
                             pxBufferGetWidth(image), pxBufferGetHeight(image));
            pxBufferUnlockBaseAddress(image, pxLockReadOnly);
        }
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->calls.push_back(std::move(call));
        }
        self->inside.fetch_sub(1);
    }
};

// Pictures converted on several threads at once come out in the decoder's
// order, one call-back at a time, each with the bytes of a conversion on one
// thread; waiting returns once all are called back.
TEST(vtSessionDecompression, PicturesComeInOrderWithTheBytesOfOneThread) {
    const int width = 640, height = 360, count = 40;
    const std::vector<Coded> frames = Encode("libx264", AV_PIX_FMT_YUV420P, width, height, count);
    ASSERT_EQ(frames.size(), size_t(count));
    for (const uint32_t format : {uint32_t(pxFormat2vuy), uint32_t(pxFormatBGRA), uint32_t(pxFormatV210)}) {
        SCOPED_TRACE(format);
        const std::vector<Bytes> expected = Reference(AV_CODEC_ID_H264, frames, format, width, height);
        ASSERT_EQ(expected.size(), size_t(count));
        Received received;
        vtFormatDescription description;
        description.codecType = pxFourCC("avc1");
        description.width = width;
        description.height = height;
        vtDecompressionSession* session = nullptr;
        ASSERT_EQ(
            vtDecompressionSessionCreate(description, format, 0, Received::Callback, &received, &session), 0);
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(vtDecompressionSessionDecodeFrame(
                          session, frames[i].bytes.data(), frames[i].bytes.size(), frames[i].pts,
                          frames[i].dts, 1, vtDecodeAsynchronous, reinterpret_cast<void*>(intptr_t(i))),
                      0);
        ASSERT_EQ(vtDecompressionSessionWaitForAsynchronousFrames(session), 0);
        {
            std::lock_guard<std::mutex> guard(received.lock);
            ASSERT_EQ(received.calls.size(), size_t(count));
            for (size_t i = 0; i < received.calls.size(); ++i) {
                const Received::Call& call = received.calls[i];
                EXPECT_EQ(call.status, 0) << i;
                EXPECT_EQ(call.time, int64_t(i)) << "presentation order";
                EXPECT_EQ(frames[size_t(call.source)].pts, call.time) << i;
                EXPECT_TRUE(call.rows == expected[i]) << "picture " << i;
            }
        }
        EXPECT_FALSE(received.overlapped);
        vtDecompressionSessionRelease(session);
    }
}

// Pictures the caller keeps hold their bytes while the session makes the
// later ones in memory it hands out again, and a second pass over memory
// given back brings the same pictures; the session says it is busy while a
// picture waits for its call-back and idle once every one was called back.
TEST(vtSessionDecompression, KeptPicturesKeepTheirBytesAndTheSessionSaysWhenItIsBusy) {
    const int width = 640, height = 360, count = 40;
    const std::vector<Coded> frames = Encode("libx264", AV_PIX_FMT_YUV420P, width, height, count);
    ASSERT_EQ(frames.size(), size_t(count));
    const std::vector<Bytes> expected = Reference(AV_CODEC_ID_H264, frames, pxFormat2vuy, width, height);
    ASSERT_EQ(expected.size(), size_t(count));
    struct Keeper {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false, called = false;
        bool keep = true;
        std::vector<std::pair<int64_t, pxBufferRef>> kept;
        std::vector<std::pair<int64_t, Bytes>> copied;
        static void Callback(void* context, void*, int, unsigned, pxBufferRef image, int64_t time, int64_t) {
            auto* self = static_cast<Keeper*>(context);
            std::unique_lock<std::mutex> hold(self->lock);
            self->called = true;
            self->opened.notify_all();
            self->opened.wait(hold, [self] { return self->open; });
            if (image == nullptr) return;
            if (self->keep) {
                self->kept.emplace_back(time, pxBufferRetain(image));
                return;
            }
            pxBufferLockBaseAddress(image, pxLockReadOnly);
            self->copied.emplace_back(time, Rows(static_cast<const uint8_t*>(pxBufferGetBaseAddress(image)),
                                                 pxBufferGetBytesPerRow(image), pxFormat2vuy, width, height));
            pxBufferUnlockBaseAddress(image, pxLockReadOnly);
        }
    } keeper;
    vtFormatDescription description;
    description.codecType = pxFourCC("avc1");
    description.width = width;
    description.height = height;
    vtDecompressionSession* session = nullptr;
    ASSERT_EQ(vtDecompressionSessionCreate(description, pxFormat2vuy, 0, Keeper::Callback, &keeper, &session),
              0);
    EXPECT_FALSE(vtDecompressionSessionIsBusy(session)) << "busy before any frame";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        {
            std::lock_guard<std::mutex> hold(keeper.lock);
            keeper.open = false;
            keeper.called = false;
            keeper.keep = pass == 0;
        }
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(vtDecompressionSessionDecodeFrame(session, frames[i].bytes.data(),
                                                        frames[i].bytes.size(), frames[i].pts, frames[i].dts,
                                                        1, vtDecodeAsynchronous, nullptr),
                      0);
        {
            // The first call-back waits for the test: a picture is on its way.
            std::unique_lock<std::mutex> hold(keeper.lock);
            ASSERT_TRUE(keeper.opened.wait_for(hold, std::chrono::seconds(60), [&] { return keeper.called; }))
                << "no call-back came";
        }
        EXPECT_TRUE(vtDecompressionSessionIsBusy(session)) << "idle while a call-back waits";
        {
            std::lock_guard<std::mutex> hold(keeper.lock);
            keeper.open = true;
            keeper.opened.notify_all();
        }
        ASSERT_EQ(vtDecompressionSessionWaitForAsynchronousFrames(session), 0);
        EXPECT_FALSE(vtDecompressionSessionIsBusy(session)) << "busy once every picture was called back";
    }
    ASSERT_EQ(keeper.kept.size(), size_t(count));
    for (const auto& [time, image] : keeper.kept) {
        pxBufferLockBaseAddress(image, pxLockReadOnly);
        EXPECT_TRUE(Rows(static_cast<const uint8_t*>(pxBufferGetBaseAddress(image)),
                         pxBufferGetBytesPerRow(image), pxFormat2vuy, width,
                         height) == expected[size_t(time)])
            << "kept picture " << time << " was written over";
        pxBufferUnlockBaseAddress(image, pxLockReadOnly);
        pxBufferRelease(image);
    }
    ASSERT_EQ(keeper.copied.size(), size_t(count));
    for (const auto& [time, rows] : keeper.copied)
        EXPECT_TRUE(rows == expected[size_t(time)]) << "picture " << time << " of the second pass";
    vtDecompressionSessionRelease(session);
}

// Damaged frames, frames not to be output and pictures keep the order they
// were given in; a session released with pictures still being converted calls
// every one back first.
TEST(vtSessionDecompression, FailuresAndDroppedFramesKeepTheirPlace) {
    const int width = 320, height = 192, count = 24;
    std::vector<Coded> frames = Encode("prores_ks", AV_PIX_FMT_YUV422P10LE, width, height, count);
    ASSERT_EQ(frames.size(), size_t(count));
    const std::vector<Bytes> expected = Reference(AV_CODEC_ID_PRORES, frames, pxFormat2vuy, width, height);
    ASSERT_EQ(expected.size(), size_t(count));
    for (size_t i = 3; i < frames.size(); i += 5)
        frames[i].bytes.resize(40); // cut short
    Received received;
    vtFormatDescription description;
    description.codecType = pxFourCC("apcn");
    description.width = width;
    description.height = height;
    vtDecompressionSession* session = nullptr;
    ASSERT_EQ(
        vtDecompressionSessionCreate(description, pxFormat2vuy, 0, Received::Callback, &received, &session),
        0);
    for (size_t i = 0; i < frames.size(); ++i) {
        const unsigned flags = vtDecodeAsynchronous | (i % 4 == 1 ? vtDecodeDoNotOutputFrame : 0u);
        ASSERT_EQ(vtDecompressionSessionDecodeFrame(session, frames[i].bytes.data(), frames[i].bytes.size(),
                                                    int64_t(i), int64_t(i), 1, flags,
                                                    reinterpret_cast<void*>(intptr_t(i))),
                  0);
    }
    vtDecompressionSessionRelease(session);
    ASSERT_EQ(received.calls.size(), size_t(count));
    for (size_t i = 0; i < received.calls.size(); ++i) {
        SCOPED_TRACE(i);
        const Received::Call& call = received.calls[i];
        EXPECT_EQ(call.source, intptr_t(i));
        EXPECT_EQ(call.time, int64_t(i));
        if (i % 5 == 3) {
            EXPECT_EQ(call.status, vtErrBadData);
            EXPECT_TRUE(call.rows.empty());
        } else if (i % 4 == 1) {
            EXPECT_EQ(call.status, 0);
            EXPECT_EQ(call.info, unsigned(vtInfoFrameDropped));
            EXPECT_TRUE(call.rows.empty());
        } else {
            EXPECT_EQ(call.status, 0);
            EXPECT_TRUE(call.rows == expected[i]);
        }
    }
    EXPECT_FALSE(received.overlapped);
}

// Sessions opened one after another, of two sizes, decode into the memory
// the ones before gave back (as it was left, not cleared) and still bring the
// pictures of one thread; pictures kept from a released session keep their
// bytes meanwhile.
TEST(vtSessionDecompression, SessionsOneAfterAnotherReuseMemoryAndKeepTheirPictures) {
    struct Clip {
        int width, height, count;
        std::vector<Coded> frames;
        std::vector<Bytes> expected;
    };
    Clip clips[] = {{640, 360, 30, {}, {}}, {320, 180, 20, {}, {}}};
    for (Clip& clip : clips) {
        clip.frames = Encode("libx264", AV_PIX_FMT_YUV420P, clip.width, clip.height, clip.count);
        ASSERT_EQ(clip.frames.size(), size_t(clip.count));
        clip.expected = Reference(AV_CODEC_ID_H264, clip.frames, pxFormat2vuy, clip.width, clip.height);
        ASSERT_EQ(clip.expected.size(), size_t(clip.count));
    }
    struct Kept {
        std::mutex lock;
        std::vector<std::pair<int64_t, pxBufferRef>> images;
        static void Callback(void* context, void*, int, unsigned, pxBufferRef image, int64_t time, int64_t) {
            auto* self = static_cast<Kept*>(context);
            std::lock_guard<std::mutex> hold(self->lock);
            if (image != nullptr) self->images.emplace_back(time, pxBufferRetain(image));
        }
    };
    auto decode = [](const Clip& clip, vtDecompressionOutputCallback callback, void* context) {
        vtFormatDescription description;
        description.codecType = pxFourCC("avc1");
        description.width = clip.width;
        description.height = clip.height;
        vtDecompressionSession* session = nullptr;
        ASSERT_EQ(vtDecompressionSessionCreate(description, pxFormat2vuy, 0, callback, context, &session), 0);
        for (const Coded& coded : clip.frames)
            ASSERT_EQ(vtDecompressionSessionDecodeFrame(session, coded.bytes.data(), coded.bytes.size(),
                                                        coded.pts, coded.dts, 1, vtDecodeAsynchronous,
                                                        nullptr),
                      0);
        ASSERT_EQ(vtDecompressionSessionWaitForAsynchronousFrames(session), 0);
        vtDecompressionSessionRelease(session);
    };
    auto bytesOf = [](pxBufferRef image, const Clip& clip) {
        pxBufferLockBaseAddress(image, pxLockReadOnly);
        Bytes rows = Rows(static_cast<const uint8_t*>(pxBufferGetBaseAddress(image)),
                          pxBufferGetBytesPerRow(image), pxFormat2vuy, clip.width, clip.height);
        pxBufferUnlockBaseAddress(image, pxLockReadOnly);
        return rows;
    };

    Kept kept;
    decode(clips[0], Kept::Callback, &kept);
    ASSERT_EQ(kept.images.size(), size_t(clips[0].count));
    // Half the pictures go back, with their bytes, for the sessions after.
    for (size_t i = 0; i < kept.images.size(); i += 2) {
        pxBufferRelease(kept.images[i].second);
        kept.images[i].second = nullptr;
    }
    for (const Clip& clip : {clips[1], clips[0], clips[1]}) {
        SCOPED_TRACE(std::to_string(clip.width) + "x" + std::to_string(clip.height));
        Received received;
        decode(clip, Received::Callback, &received);
        ASSERT_EQ(received.calls.size(), size_t(clip.count));
        for (const Received::Call& call : received.calls) {
            ASSERT_EQ(call.status, 0);
            ASSERT_GE(call.time, 0);
            ASSERT_LT(call.time, clip.count);
            EXPECT_TRUE(call.rows == clip.expected[size_t(call.time)]) << "picture " << call.time;
        }
    }
    for (auto& [time, image] : kept.images) {
        if (image == nullptr) continue;
        EXPECT_TRUE(bytesOf(image, clips[0]) == clips[0].expected[size_t(time)])
            << "kept picture " << time << " was written over";
        pxBufferRelease(image);
    }
}

} // namespace
