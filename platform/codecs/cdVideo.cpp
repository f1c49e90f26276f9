#include "codecs/cdVideo.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

struct cdVideoDecoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> padded;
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
    if (data != nullptr && length > 0) {
        // The decoder may read a little past the end: a padded copy.
        decoder->padded.assign(data, data + length);
        decoder->padded.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        decoder->packet->data = decoder->padded.data();
        decoder->packet->size = length;
        const int sent = avcodec_send_packet(decoder->context, decoder->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return -1;
    } else if (!decoder->ended) {
        avcodec_send_packet(decoder->context, nullptr);
        decoder->ended = true;
    }
    const int received = avcodec_receive_frame(decoder->context, decoder->frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 1;
    if (received < 0) return -1;
    return Describe(decoder->frame, picture);
}
