#include "codecs/cdVideo.h"
#include "codecs/cdDecodeUnit.h"
#include "ipp/pkCopy.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

struct cdVideoDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool ended = false;
};

namespace {

AVCodecID CodecId(cdVideoCodec codec) {
    switch (codec) {
    case cdVideoCodec::DNxHD:
        return AV_CODEC_ID_DNXHD;
    }
    return AV_CODEC_ID_NONE;
}

// Planar pictures of 8 to 16 bits, little-endian; anything else is refused.
int Describe(const AVFrame* frame, cdPicture& picture) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (descriptor == nullptr || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (descriptor->flags & (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT)) ||
        descriptor->nb_components < 3)
        return -1;
    picture = cdPicture{};
    picture.width = frame->width;
    picture.height = frame->height;
    picture.bitDepth = descriptor->comp[0].depth;
    picture.rgb = (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    picture.chromaShiftX = descriptor->log2_chroma_w;
    picture.chromaShiftY = descriptor->log2_chroma_h;
    for (int i = 0; i < 3; ++i) {
        // Planes in component order: Y Cb Cr, or G B R.
        const int plane = descriptor->comp[i].plane;
        if (frame->data[plane] == nullptr || frame->linesize[plane] <= 0) return -1;
        picture.planes[i] = frame->data[plane];
        picture.strides[i] = frame->linesize[plane];
    }
    if (picture.rgb) {
        // libavcodec names planar RGB components R, G, B with G in plane 0.
        const uint8_t* r = picture.planes[0];
        const int rs = picture.strides[0];
        picture.planes[0] = picture.planes[1], picture.strides[0] = picture.strides[1];
        picture.planes[1] = picture.planes[2], picture.strides[1] = picture.strides[2];
        picture.planes[2] = r, picture.strides[2] = rs;
    }
    return 0;
}

} // namespace

cdVideoDecoder* cdVideoDecoderOpen(cdVideoCodec codec, int threads) {
    const AVCodec* found = avcodec_find_decoder(CodecId(codec));
    if (found == nullptr) return nullptr;
    auto* decoder = new cdVideoDecoder;
    decoder->context = avcodec_alloc_context3(found);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (decoder->context != nullptr) {
        decoder->context->thread_count = threads > 0 ? threads : 0;
        // Slice threads only: every frame comes out of the call that took it.
        decoder->context->thread_type = FF_THREAD_SLICE;
    }
    if (decoder->context == nullptr || decoder->packet == nullptr || decoder->frame == nullptr ||
        avcodec_open2(decoder->context, found, nullptr) < 0) {
        cdVideoDecoderClose(decoder);
        return nullptr;
    }
    return decoder;
}

void cdVideoDecoderClose(cdVideoDecoder* decoder) {
    if (decoder == nullptr) return;
    av_frame_free(&decoder->frame);
    av_packet_free(&decoder->packet);
    avcodec_free_context(&decoder->context);
    delete decoder;
}

void cdVideoDecoderReset(cdVideoDecoder* decoder) {
    if (decoder == nullptr) return;
    avcodec_flush_buffers(decoder->context);
    decoder->ended = false;
}

int cdVideoDecode(cdVideoDecoder* decoder, const uint8_t* data, int length, cdPicture& picture) {
    if (decoder == nullptr || length < 0) return -1;
    av_frame_unref(decoder->frame);
    int result = 1;
    if (data != nullptr && length > 0) {
        result = cdDecodeUnit(decoder->context, decoder->packet, decoder->frame, data, length);
    } else {
        if (!decoder->ended) avcodec_send_packet(decoder->context, nullptr);
        decoder->ended = true;
        const int received = avcodec_receive_frame(decoder->context, decoder->frame);
        result = received == AVERROR(EAGAIN) || received == AVERROR_EOF ? 1 : received < 0 ? received : 0;
    }
    if (result != 0) return result < 0 ? -1 : 1;
    return Describe(decoder->frame, picture);
}

struct cdVideoEncoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

namespace {

void Release(cdVideoEncoder* encoder) {
    av_packet_free(&encoder->packet);
    av_frame_free(&encoder->frame);
    avcodec_free_context(&encoder->context);
}

// An encoder at one setting, and the compression id of the frame it makes of
// a grey picture; 0 when it makes none.
int TryVc3(cdVideoEncoder& encoder, const char* profile, int64_t bitRate, AVPixelFormat format, int width,
           int height, int threads) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DNXHD);
    if (codec == nullptr) return 0;
    encoder.context = avcodec_alloc_context3(codec);
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    if (encoder.context == nullptr || encoder.frame == nullptr || encoder.packet == nullptr) return 0;
    AVCodecContext* c = encoder.context;
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->bit_rate = bitRate;
    c->thread_count = threads > 0 ? threads : 0;
    c->thread_type = FF_THREAD_SLICE;
    av_opt_set(c->priv_data, "profile", profile, 0);
    if (avcodec_open2(c, codec, nullptr) < 0) return 0;
    encoder.frame->width = width;
    encoder.frame->height = height;
    encoder.frame->format = format;
    if (av_frame_get_buffer(encoder.frame, 0) < 0) return 0;
    const bool deep = format != AV_PIX_FMT_YUV422P;
    const bool subsampled = format != AV_PIX_FMT_GBRP10LE;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y) {
            uint8_t* row = encoder.frame->data[p] + int64_t(y) * encoder.frame->linesize[p];
            const int samples = p > 0 && subsampled ? (width + 1) / 2 : width;
            const int bytes = deep ? 2 * samples : samples;
            for (int i = 0; i < bytes; ++i)
                row[i] = deep ? (i & 1 ? 2 : 0) : 128;
        }
    if (avcodec_send_frame(c, encoder.frame) < 0 || avcodec_receive_packet(c, encoder.packet) < 0 ||
        encoder.packet->size < 44)
        return 0;
    const uint8_t* d = encoder.packet->data;
    const int id = d[40] << 24 | d[41] << 16 | d[42] << 8 | d[43];
    av_packet_unref(encoder.packet);
    return id;
}

} // namespace

cdVideoEncoder* cdVc3EncoderOpen(int compressionId, int width, int height, int bitDepth, int threads) {
    if (width <= 0 || height <= 0 || (bitDepth != 8 && bitDepth != 10)) return nullptr;
    const bool rgb = compressionId == 1256 || compressionId == 1270;
    const AVPixelFormat format = rgb             ? AV_PIX_FMT_GBRP10LE
                                 : bitDepth == 8 ? AV_PIX_FMT_YUV422P
                                                 : AV_PIX_FMT_YUV422P10LE;
    if (rgb && bitDepth != 10) return nullptr;
    // DNxHR ids follow from the profile; DNxHD ids from the rate, which the
    // library matches against the standard rates of each id.
    const char* profile = "dnxhd";
    switch (compressionId) {
    case 1270:
        profile = "dnxhr_444";
        break;
    case 1271:
        profile = "dnxhr_hqx";
        break;
    case 1272:
        profile = "dnxhr_hq";
        break;
    case 1273:
        profile = "dnxhr_sq";
        break;
    case 1274:
        profile = "dnxhr_lb";
        break;
    default:
        break;
    }
    static const int rates[] = {0,   36,  45,  60,  63,  75,   80,   84,   90,  100, 110,
                                115, 120, 145, 175, 180, 185,  220,  240,  290, 350, 365,
                                390, 440, 730, 880, 960, 1100, 1184, 1456, 1760};
    for (int rate : rates) {
        if (rate == 0 && compressionId < 1270) continue;
        if (rate != 0 && compressionId >= 1270) break;
        auto* encoder = new cdVideoEncoder;
        const int made = TryVc3(*encoder, profile, int64_t(rate) * 1000000, format, width, height, threads);
        if (made == compressionId) return encoder;
        Release(encoder);
        delete encoder;
    }
    return nullptr;
}

void cdVideoEncoderClose(cdVideoEncoder* encoder) {
    if (encoder == nullptr) return;
    Release(encoder);
    delete encoder;
}

int cdVideoEncode(cdVideoEncoder* encoder, const uint8_t* const planes[3], const int strides[3],
                  uint8_t* output, int capacity, int& bytes) {
    bytes = 0;
    if (encoder == nullptr || planes == nullptr || strides == nullptr || output == nullptr) return -1;
    AVFrame* frame = encoder->frame;
    if (av_frame_make_writable(frame) < 0) return -1;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool rgb = (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const int sampleBytes = descriptor->comp[0].depth > 8 ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        // The caller's planes are Y Cb Cr or G B R; libavcodec keeps G B R in planes 0, 1, 2 as well.
        const int plane = rgb ? i : descriptor->comp[i].plane;
        const int width =
            i == 0 || rgb ? frame->width : AV_CEIL_RSHIFT(frame->width, descriptor->log2_chroma_w);
        if (planes[i] == nullptr || strides[i] < width * sampleBytes) return -1;
        for (int y = 0; y < frame->height; ++y)
            pkCopyBlock(planes[i] + int64_t(y) * strides[i],
                        frame->data[plane] + int64_t(y) * frame->linesize[plane],
                        size_t(width * sampleBytes));
    }
    if (avcodec_send_frame(encoder->context, frame) < 0) return -1;
    if (avcodec_receive_packet(encoder->context, encoder->packet) < 0) return -1;
    const int size = encoder->packet->size;
    int result = -1;
    if (size <= capacity) {
        std::memcpy(output, encoder->packet->data, size_t(size));
        bytes = size;
        result = 0;
    }
    av_packet_unref(encoder->packet);
    return result;
}
