#include "codecs/uhHevc.h"

#include "ipp/pkCopy.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct uhDecoderState {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uhDecodeCallback callback = nullptr;
    uhPictureCallback pictureCallback = nullptr;
    // The access unit being gathered, as Annex B bytes.
    std::vector<uint8_t> pending;
    bool pendingHasSlice = false;
    void* pendingContext = nullptr;
    int64_t nextTag = 0;
    // The context of each access unit sent, by the tag it carries as its time.
    std::map<int64_t, void*> contexts;
    std::vector<uint8_t> picture;
};

bool StartsAccessUnit(const uint8_t* nal, int length) {
    const int type = (nal[0] >> 1) & 0x3F;
    if (type < 32) return length >= 3 && (nal[2] & 0x80) != 0;
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
           (type >= 48 && type <= 55);
}

// The frame's planes, cropped as the decoder left them; false for a layout
// outside what the callbacks describe.
bool DescribePicture(const AVFrame* frame, uhPicture& picture) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (descriptor == nullptr || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (descriptor->flags & (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_RGB)) || descriptor->nb_components != 3 ||
        descriptor->log2_chroma_w != 1 || descriptor->log2_chroma_h > 1)
        return false;
    picture.bitDepth = descriptor->comp[0].depth;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.chromaWidth = (frame->width + 1) >> 1;
    picture.chromaHeight =
        (frame->height + (1 << descriptor->log2_chroma_h) - 1) >> descriptor->log2_chroma_h;
    for (int plane = 0; plane < 3; ++plane) {
        picture.planes[plane] = frame->data[plane];
        picture.strides[plane] = frame->linesize[plane];
    }
    return true;
}

// Copies the planes one after another.
void PackPicture(const uhPicture& picture, std::vector<uint8_t>& out) {
    const int sampleBytes = picture.bitDepth > 8 ? 2 : 1;
    const size_t luma = size_t(picture.width) * picture.height * sampleBytes;
    const size_t chroma = size_t(picture.chromaWidth) * picture.chromaHeight * sampleBytes;
    out.resize(luma + 2 * chroma);
    uint8_t* to = out.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? picture.height : picture.chromaHeight;
        const size_t rowBytes = size_t(plane == 0 ? picture.width : picture.chromaWidth) * sampleBytes;
        for (int y = 0; y < rows; ++y) {
            pkCopyBlock(picture.planes[plane] + ptrdiff_t(y) * picture.strides[plane], to, rowBytes);
            to += rowBytes;
        }
    }
}

void DeliverPicture(uhDecoderState* decoder) {
    void* context = nullptr;
    auto found = decoder->contexts.find(decoder->frame->pts);
    if (found != decoder->contexts.end()) {
        context = found->second;
        decoder->contexts.erase(found);
    }
    uhPicture picture{};
    if (DescribePicture(decoder->frame, picture)) {
        if (decoder->pictureCallback != nullptr) {
            decoder->pictureCallback(picture, context, nullptr);
        } else if (decoder->callback != nullptr) {
            PackPicture(picture, decoder->picture);
            decoder->callback(decoder->picture.data(), int(decoder->picture.size()), context, picture.width,
                              picture.height, picture.bitDepth, nullptr);
        }
    }
    av_frame_unref(decoder->frame);
}

int ReceivePictures(uhDecoderState* decoder) {
    for (;;) {
        const int received = avcodec_receive_frame(decoder->context, decoder->frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 0;
        if (received < 0) return received;
        DeliverPicture(decoder);
    }
}

// Sends the gathered access unit; null data ends the stream.
int SendAccessUnit(uhDecoderState* decoder, bool end) {
    int result = 0;
    if (!decoder->pending.empty()) {
        if (av_new_packet(decoder->packet, int(decoder->pending.size())) < 0) return AVERROR(ENOMEM);
        std::memcpy(decoder->packet->data, decoder->pending.data(), decoder->pending.size());
        decoder->packet->pts = decoder->packet->dts = decoder->nextTag;
        if (decoder->pendingContext != nullptr) decoder->contexts[decoder->nextTag] = decoder->pendingContext;
        ++decoder->nextTag;
        decoder->pending.clear();
        decoder->pendingHasSlice = false;
        decoder->pendingContext = nullptr;
        for (;;) {
            const int sent = avcodec_send_packet(decoder->context, decoder->packet);
            if (sent == AVERROR(EAGAIN)) {
                const int drained = ReceivePictures(decoder);
                if (drained < 0) result = drained;
                continue;
            }
            if (sent < 0) result = sent;
            break;
        }
        av_packet_unref(decoder->packet);
    }
    if (end) avcodec_send_packet(decoder->context, nullptr);
    const int drained = ReceivePictures(decoder);
    return result < 0 ? result : drained;
}

} // namespace

void* uhInitDecoder(int frameThreads, int, bool, bool, bool gpu) {
    if (gpu) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (codec == nullptr) return nullptr;
    uhDecoderState* decoder = new uhDecoderState();
    decoder->context = avcodec_alloc_context3(codec);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (decoder->context != nullptr) {
        decoder->context->thread_count = std::clamp(frameThreads, 1, 10);
        decoder->context->thread_type = FF_THREAD_FRAME;
    }
    if (decoder->context == nullptr || decoder->packet == nullptr || decoder->frame == nullptr ||
        avcodec_open2(decoder->context, codec, nullptr) < 0) {
        uhDestroyDecoder(decoder);
        return nullptr;
    }
    return decoder;
}

void uhSetCallBack(void* handle, uhDecodeCallback callback) {
    if (handle != nullptr) static_cast<uhDecoderState*>(handle)->callback = callback;
}

void uhSetPictureCallBack(void* handle, uhPictureCallback callback) {
    if (handle != nullptr) static_cast<uhDecoderState*>(handle)->pictureCallback = callback;
}

int uhDecodeFrame(void* handle, const uint8_t* nal, int length, void* context, void*) {
    if (handle == nullptr || nal == nullptr || length < 2) return AVERROR(EINVAL);
    uhDecoderState* decoder = static_cast<uhDecoderState*>(handle);
    int result = 0;
    if (decoder->pendingHasSlice && StartsAccessUnit(nal, length)) result = SendAccessUnit(decoder, false);
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    decoder->pending.insert(decoder->pending.end(), startCode, startCode + 4);
    decoder->pending.insert(decoder->pending.end(), nal, nal + length);
    if (((nal[0] >> 1) & 0x3F) < 32) decoder->pendingHasSlice = true;
    if (decoder->pendingContext == nullptr) decoder->pendingContext = context;
    return result;
}

int uhFlushFrame(void* handle) {
    if (handle == nullptr) return AVERROR(EINVAL);
    uhDecoderState* decoder = static_cast<uhDecoderState*>(handle);
    const int result = SendAccessUnit(decoder, true);
    avcodec_flush_buffers(decoder->context);
    decoder->contexts.clear();
    return result;
}

void uhDestroyDecoder(void* handle) {
    uhDecoderState* decoder = static_cast<uhDecoderState*>(handle);
    if (decoder == nullptr) return;
    avcodec_free_context(&decoder->context);
    av_packet_free(&decoder->packet);
    av_frame_free(&decoder->frame);
    delete decoder;
}
