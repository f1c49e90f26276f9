#include "codecs/mcStream.h"

#include "codecs/cdPixels.h"
#include "corevideo/pxFormat.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct mcStream {
    AVCodecID codecId = AV_CODEC_ID_NONE;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::deque<AVFrame*> ready;
    std::vector<uint8_t> headers; // MPEG-4 headers waiting for a picture
    // Audio.
    bool audio = false;
    bool probing = false;
    bool frameDecoded = false;
    AVCodecParserContext* parser = nullptr;
    mcAudioOutput* output = nullptr; // the caller's record
    mcAudioFrameInfo info;
    cdPixels::Converter converter;
    int64_t nextId = AV_NOPTS_VALUE;
    int64_t lastId = AV_NOPTS_VALUE;
    unsigned errors = 0;
    bool ended = false;

    void ClearReady() {
        for (AVFrame* held : ready)
            av_frame_free(&held);
        ready.clear();
    }

    void Receive() {
        for (int failures = 0; failures < 64;) {
            const int received = avcodec_receive_frame(context, frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) {
                errors |= 1u << 1;
                ++failures;
                continue;
            }
            ready.push_back(av_frame_clone(frame));
            av_frame_unref(frame);
        }
    }

    void Decode(const uint8_t* data, int size, int64_t id) {
        if (av_new_packet(packet, size) < 0) {
            errors |= 1u << 1;
            return;
        }
        std::memcpy(packet->data, data, size_t(size));
        packet->pts = id;
        if (avcodec_send_packet(context, packet) < 0) errors |= 1u << 1;
        av_packet_unref(packet);
        Receive();
    }

    void Reset() {
        avcodec_flush_buffers(context);
        ClearReady();
        nextId = lastId = AV_NOPTS_VALUE;
        errors = 0;
        ended = false;
    }

    ~mcStream() {
        if (parser != nullptr) av_parser_close(parser);
        ClearReady();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

namespace {

mcStream* Open(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return nullptr;
    auto* stream = new (std::nothrow) mcStream;
    if (stream == nullptr) return nullptr;
    stream->codecId = id;
    stream->context = avcodec_alloc_context3(codec);
    stream->packet = av_packet_alloc();
    stream->frame = av_frame_alloc();
    if (stream->context != nullptr) {
        // Slice threads: pictures come out of the call that completes them.
        stream->context->thread_count = 0;
        stream->context->thread_type = FF_THREAD_SLICE;
    }
    if (stream->context == nullptr || stream->packet == nullptr || stream->frame == nullptr ||
        avcodec_open2(stream->context, codec, nullptr) < 0) {
        delete stream;
        return nullptr;
    }
    return stream;
}

// Writes the picture into the descriptor's planes in its layout.
bool Put(mcStream& stream, const AVFrame* picture, const mcFrameDescriptor& descriptor) {
    const int width = picture->width, height = picture->height;
    if (descriptor.width != width || descriptor.height != height || descriptor.planes[0] == nullptr)
        return false;
    const AVPixelFormat from = AVPixelFormat(picture->format);
    switch (descriptor.fourcc) {
    case pxFourCC("YV12"):
    case pxFourCC("YV16"): {
        if (descriptor.planes[1] == nullptr || descriptor.planes[2] == nullptr) return false;
        // The Y, V, U planes of the layout are libavcodec's Y, U, V with the chroma swapped.
        uint8_t* const target[4] = {descriptor.planes[0], descriptor.planes[2], descriptor.planes[1],
                                    nullptr};
        const int strides[4] = {descriptor.rowBytes[0], descriptor.rowBytes[2], descriptor.rowBytes[1], 0};
        const AVPixelFormat to =
            descriptor.fourcc == pxFourCC("YV12") ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P;
        return stream.converter.Convert(picture->data, picture->linesize, from, target, strides, to, width,
                                        height);
    }
    case pxFourCC("UYVY"): {
        uint8_t* const target[4] = {descriptor.planes[0], nullptr, nullptr, nullptr};
        const int strides[4] = {descriptor.rowBytes[0], 0, 0, 0};
        return stream.converter.Convert(picture->data, picture->linesize, from, target, strides,
                                        AV_PIX_FMT_UYVY422, width, height);
    }
    case pxFourCC("v210"): {
        AVFrame* planar = av_frame_alloc();
        if (planar == nullptr) return false;
        planar->format = cdPixels::PlanarFormat(pxFormatV210);
        planar->width = width;
        planar->height = height;
        bool converted =
            av_frame_get_buffer(planar, 0) == 0 &&
            stream.converter.Convert(picture->data, picture->linesize, from, planar->data, planar->linesize,
                                     AVPixelFormat(planar->format), width, height);
        if (converted)
            cdPixels::Pack(planar, pxFormatV210, descriptor.planes[0], descriptor.rowBytes[0], width, height);
        av_frame_free(&planar);
        return converted;
    }
    default:
        return false;
    }
}

} // namespace

namespace {

// The layout an MPEG audio frame header announces; false for no header.
bool ReadAudioHeader(const uint8_t* h, mcAudioFrameInfo& info, int& layer) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    layer = 4 - ((h[1] >> 1) & 3);
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 4 || rateIndex == 3) return false;
    static const int rates[3] = {44100, 48000, 32000};
    info.sampleRate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    info.channels = ((h[3] >> 6) & 3) == 3 ? 1 : 2;
    info.samplesPerFrame = layer == 1 ? 384 : (layer == 3 && version != 3) ? 576 : 1152;
    return true;
}

// One decoded frame as 16-bit interleaved samples into the caller's buffer.
size_t WritePcm(const AVFrame* frame, uint8_t* buffer, size_t capacity) {
    const int channels = frame->ch_layout.nb_channels;
    const size_t bytes = size_t(frame->nb_samples) * size_t(channels) * 2;
    if (buffer == nullptr || bytes > capacity) return 0;
    int16_t* out = reinterpret_cast<int16_t*>(buffer);
    const AVSampleFormat format = AVSampleFormat(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
            int value = 0;
            switch (format) {
            case AV_SAMPLE_FMT_S16P:
                value = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
                break;
            case AV_SAMPLE_FMT_S16:
                value = reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c];
                break;
            case AV_SAMPLE_FMT_FLTP:
                value = int(lrintf(reinterpret_cast<const float*>(frame->extended_data[c])[i] * 32768.0f));
                break;
            case AV_SAMPLE_FMT_FLT:
                value =
                    int(lrintf(reinterpret_cast<const float*>(frame->data[0])[i * channels + c] * 32768.0f));
                break;
            default:
                return 0;
            }
            out[i * channels + c] = int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
        }
    return bytes;
}

size_t CopyAudio(mcStream& stream, const uint8_t* bytes, size_t count) {
    stream.frameDecoded = false;
    if (stream.probing) {
        // The first header tells the layout; the bytes come again to be decoded.
        stream.probing = false;
        int layer = 0;
        for (size_t i = 0; i + 4 <= count; ++i)
            if (ReadAudioHeader(bytes + i, stream.info, layer)) {
                const AVCodecID id = layer == 1   ? AV_CODEC_ID_MP1
                                     : layer == 2 ? AV_CODEC_ID_MP2
                                                  : AV_CODEC_ID_MP3;
                const AVCodec* codec = avcodec_find_decoder(id);
                if (codec == nullptr) return 0;
                avcodec_free_context(&stream.context);
                stream.context = avcodec_alloc_context3(codec);
                if (stream.context == nullptr || avcodec_open2(stream.context, codec, nullptr) < 0) return 0;
                stream.codecId = id;
                if (stream.parser != nullptr) av_parser_close(stream.parser);
                stream.parser = av_parser_init(id);
                return count;
            }
        return 0;
    }
    if (stream.parser == nullptr || stream.context == nullptr) return count;
    const int chunk = count > 0x7FFFFFF ? 0x7FFFFFF : int(count);
    uint8_t* data = nullptr;
    int size = 0;
    const int used = av_parser_parse2(stream.parser, stream.context, &data, &size, bytes, chunk,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    uint64_t written = 0;
    if (size > 0 && av_new_packet(stream.packet, size) == 0) {
        std::memcpy(stream.packet->data, data, size_t(size));
        if (avcodec_send_packet(stream.context, stream.packet) >= 0 &&
            avcodec_receive_frame(stream.context, stream.frame) == 0) {
            if (stream.output != nullptr)
                written = WritePcm(stream.frame, stream.output->buffer, size_t(stream.output->size));
            stream.frameDecoded = written > 0;
            av_frame_unref(stream.frame);
        }
        av_packet_unref(stream.packet);
    }
    if (stream.output != nullptr) stream.output->size = written;
    return used > 0 ? size_t(used) : size_t(chunk);
}

} // namespace

mcStream* mcOpenMpegAudioStream() {
    if (avcodec_find_decoder(AV_CODEC_ID_MP2) == nullptr) return nullptr;
    auto* stream = new (std::nothrow) mcStream;
    if (stream == nullptr) return nullptr;
    stream->audio = true;
    stream->packet = av_packet_alloc();
    stream->frame = av_frame_alloc();
    if (stream->packet == nullptr || stream->frame == nullptr) {
        delete stream;
        return nullptr;
    }
    return stream;
}

mcStream* mcOpenH264VideoStream() {
    return Open(AV_CODEC_ID_H264);
}

mcStream* mcOpenMpeg4VideoStream() {
    return Open(AV_CODEC_ID_MPEG4);
}

size_t mcCopyBytes(mcStream* stream, const uint8_t* bytes, size_t count) {
    if (stream == nullptr) return 0;
    if (stream->audio) return bytes != nullptr ? CopyAudio(*stream, bytes, count) : 0;
    if (bytes == nullptr || count == 0) {
        if (stream->ended) return 0;
        avcodec_send_packet(stream->context, nullptr);
        stream->Receive();
        stream->ended = true;
        return 0;
    }
    if (stream->ended) {
        // New bytes after the end: the decoder starts afresh.
        avcodec_flush_buffers(stream->context);
        stream->ended = false;
    }
    // Each call brings whole coded pictures (or headers): one packet.
    const int chunk = count > 0x7FFFFFF ? 0x7FFFFFF : int(count);
    if (stream->codecId == AV_CODEC_ID_MPEG4) {
        // Stream headers without a picture go in front of the next picture.
        bool picture = false;
        for (int i = 0; i + 3 < chunk && !picture; ++i)
            picture = bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB6;
        stream->headers.insert(stream->headers.end(), bytes, bytes + chunk);
        if (!picture) return size_t(chunk);
        std::vector<uint8_t> unit;
        unit.swap(stream->headers);
        stream->Decode(unit.data(), int(unit.size()), stream->nextId);
        return size_t(chunk);
    }
    stream->Decode(bytes, chunk, stream->nextId);
    return size_t(chunk);
}

void mcDone(mcStream* stream, int) {
    if (stream != nullptr) stream->ClearReady();
}

void mcFree(mcStream* stream) {
    delete stream;
}

unsigned mcAuxInfo(mcStream* stream, unsigned offset, unsigned id, void* data, size_t size) {
    if (stream == nullptr) return 1;
    switch (id) {
    case mcAuxParseState: {
        if (stream->audio) return stream->frameDecoded ? unsigned(mcStateFrameReady) : 0u;
        const unsigned state = (stream->ready.empty() ? 0u : unsigned(mcStatePictureReady)) | stream->errors;
        stream->errors = 0;
        // The id asked next is the ready picture's until it is fetched.
        if (!stream->ready.empty()) stream->lastId = stream->ready.front()->pts;
        return state;
    }
    case mcAuxGetPicture: {
        if (data == nullptr || size < sizeof(mcFrameDescriptor) || stream->ready.empty()) return 1;
        AVFrame* picture = stream->ready.front();
        stream->ready.pop_front();
        const bool put = Put(*stream, picture, *static_cast<const mcFrameDescriptor*>(data));
        stream->lastId = picture->pts;
        av_frame_free(&picture);
        return put ? 0 : 1;
    }
    case mcAuxSetUserId: {
        if (data == nullptr || size < 4) return 1;
        int32_t value = 0;
        std::memcpy(&value, data, 4);
        stream->nextId = value;
        return 0;
    }
    case mcAuxGetUserId: {
        if (data == nullptr || size < 8 || stream->lastId == AV_NOPTS_VALUE) return 1;
        std::memcpy(data, &stream->lastId, 8);
        return 0;
    }
    case mcAuxParseHeader:
        if (stream->audio) stream->probing = true;
        return 0;
    case mcAuxFrameInfo: {
        if (!stream->audio || data == nullptr || size < sizeof(void*) || stream->info.channels == 0) return 1;
        mcAudioFrameInfo* info = &stream->info;
        std::memcpy(data, &info, sizeof info);
        return 0;
    }
    case mcAuxStart:
        if (stream->audio) stream->output = static_cast<mcAudioOutput*>(data);
        return 0;
    case mcAuxReset:
        if (offset == 16) stream->Reset();
        return 0;
    default:
        return 0; // settings: the library needs none
    }
}
