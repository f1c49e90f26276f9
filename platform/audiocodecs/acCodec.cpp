#include "audiocodecs/acCodec.h"
#include "codecs/cdDecodeUnit.h"
#include "ipp/pkMix.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

struct acDecoder {
    acCodec codec;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<int> order; // wanted positions, in output order
};

struct acEncoder {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool flushed = false;
};

namespace {

AVCodecID CodecId(acCodec codec) {
    switch (codec) {
    case acCodec::Aac:
        return AV_CODEC_ID_AAC;
    case acCodec::MpegLayer1:
        return AV_CODEC_ID_MP1;
    case acCodec::MpegLayer2:
        return AV_CODEC_ID_MP2;
    case acCodec::MpegLayer3:
        return AV_CODEC_ID_MP3;
    case acCodec::Ac3:
        return AV_CODEC_ID_AC3;
    }
    return AV_CODEC_ID_NONE;
}

// The libavcodec channels that stand for one position, in order of preference.
void ChannelsOf(int position, AVChannel out[2]) {
    out[1] = AV_CHAN_NONE;
    switch (position) {
    case acLeft:
        out[0] = AV_CHAN_FRONT_LEFT;
        break;
    case acRight:
        out[0] = AV_CHAN_FRONT_RIGHT;
        break;
    case acCentre:
        out[0] = AV_CHAN_FRONT_CENTER;
        break;
    case acLfe:
        out[0] = AV_CHAN_LOW_FREQUENCY;
        break;
    case acLeftSurround:
        out[0] = AV_CHAN_SIDE_LEFT;
        out[1] = AV_CHAN_BACK_LEFT;
        break;
    case acRightSurround:
        out[0] = AV_CHAN_SIDE_RIGHT;
        out[1] = AV_CHAN_BACK_RIGHT;
        break;
    case acLeftCentre:
        out[0] = AV_CHAN_FRONT_LEFT_OF_CENTER;
        break;
    case acRightCentre:
        out[0] = AV_CHAN_FRONT_RIGHT_OF_CENTER;
        break;
    case acCentreSurround:
        out[0] = AV_CHAN_BACK_CENTER;
        break;
    default:
        out[0] = AV_CHAN_NONE;
        break;
    }
}

// Moves errors (16) and warnings (24) past verbose (40).
constexpr int QuietOffset = AV_LOG_VERBOSE - AV_LOG_ERROR + 8;

constexpr int Mpeg1Rates[3] = {44100, 48000, 32000};
constexpr int BitRates[2][3][15] = {
    // MPEG-1: layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// AC-3 frame sizes in 16-bit words by frame size code, for 48, 44.1 and 32 kHz.
constexpr int Ac3Words[3][38] = {
    {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192, 192,  224,  224,  256,  256,  320,
     320, 384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280},
    {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209,  243,  244,  278,  279,  348,
     349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394},
    {96,  96,  120,  120,  144,  144,  168,  168,  192,  192,  240,  240, 288,
     288, 336, 336,  384,  384,  480,  480,  576,  576,  672,  672,  768, 768,
     960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920}};
constexpr int Ac3Rates[3] = {48000, 44100, 32000};
constexpr int Ac3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

int MpegFrameLength(acCodec codec, const uint8_t* h, int length, int* rate, int* channels) {
    if (length < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layerBits = (h[1] >> 1) & 3; // 3 layer I, 2 II, 1 III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    const int layer = 4 - layerBits;
    const acCodec wanted = layer == 1   ? acCodec::MpegLayer1
                           : layer == 2 ? acCodec::MpegLayer2
                                        : acCodec::MpegLayer3;
    if (codec != wanted) return 0;
    const int sampleRate = Mpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int bitRate = BitRates[version == 3 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    if (rate != nullptr) *rate = sampleRate;
    if (channels != nullptr) *channels = (h[3] >> 6) == 3 ? 1 : 2;
    if (layer == 1) return (12 * bitRate / sampleRate + padding) * 4;
    if (layer == 3 && version != 3) return 72 * bitRate / sampleRate + padding;
    return 144 * bitRate / sampleRate + padding;
}

int Ac3FrameLength(const uint8_t* h, int length, int* rate, int* channels) {
    if (length < 7 || h[0] != 0x0B || h[1] != 0x77) return 0;
    const int fscod = h[4] >> 6;
    const int frmsizecod = h[4] & 0x3F;
    const int bsid = h[5] >> 3;
    if (fscod == 3 || frmsizecod >= 38 || bsid > 10) return 0;
    if (rate != nullptr) *rate = Ac3Rates[fscod];
    if (channels != nullptr) *channels = Ac3Channels[h[6] >> 5];
    return Ac3Words[fscod][frmsizecod] * 2;
}

// NaN gives 0 (a cast of it would be undefined).
int16_t ToInt16(float v) {
    if (std::isnan(v)) return 0;
    const float r = std::nearbyintf(v * 32768.0f);
    return r >= 32767.0f ? int16_t(32767) : (r <= -32768.0f ? int16_t(-32768) : int16_t(r));
}

// Channel c of every frame of the decoded frame, as float or 16-bit, to
// out[i * step]; the sample format is looked at once per channel, not per value.
template <typename T, typename S, typename Convert>
void CopyChannel(const AVFrame* f, int c, T* out, int step, Convert convert) {
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
    const int stride = planar ? 1 : f->ch_layout.nb_channels;
    const S* in = reinterpret_cast<const S*>(f->extended_data[planar ? c : 0]) + (planar ? 0 : c);
    for (int i = 0; i < f->nb_samples; ++i)
        out[size_t(i) * step] = convert(in[size_t(i) * stride]);
}

template <typename T> void Interleave(const AVFrame* f, const std::vector<int>& map, T* out) {
    const int channels = f->ch_layout.nb_channels;
    if constexpr (std::is_same_v<T, int16_t>) {
        if (f->format == AV_SAMPLE_FMT_FLTP) {
            // The decoders' usual output: planes converted and interleaved a run at a time.
            std::vector<const float*> planes(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                planes[size_t(c)] = reinterpret_cast<const float*>(f->extended_data[map[size_t(c)]]);
            pkPlanes32fTo16s(planes.data(), channels, out, f->nb_samples, 32768.0f);
            return;
        }
    }
    for (int c = 0; c < channels; ++c) {
        T* to = out + c;
        const int from = map[size_t(c)];
        switch (f->format) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            CopyChannel<T, float>(f, from, to, channels, [](float v) {
                if constexpr (std::is_same_v<T, float>)
                    return v;
                else
                    return ToInt16(v);
            });
            break;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            CopyChannel<T, int16_t>(f, from, to, channels, [](int16_t v) {
                if constexpr (std::is_same_v<T, float>)
                    return float(v) / 32768.0f;
                else
                    return v;
            });
            break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
            CopyChannel<T, int32_t>(f, from, to, channels, [](int32_t v) {
                if constexpr (std::is_same_v<T, float>)
                    return float(v) / 2147483648.0f;
                else
                    return int16_t(v >> 16);
            });
            break;
        default:
            for (int i = 0; i < f->nb_samples; ++i)
                to[size_t(i) * channels] = T(0);
            break;
        }
    }
}

} // namespace

int acFrameLength(acCodec codec, const uint8_t* header, int length, int* sampleRate, int* channels) {
    if (header == nullptr) return 0;
    if (codec == acCodec::Ac3) return Ac3FrameLength(header, length, sampleRate, channels);
    if (codec == acCodec::Aac) return 0;
    return MpegFrameLength(codec, header, length, sampleRate, channels);
}

acDecoder* acDecoderOpen(acCodec codec, const uint8_t* config, int configLength) {
    const AVCodec* found = avcodec_find_decoder(CodecId(codec));
    if (found == nullptr) return nullptr;
    acDecoder* d = new acDecoder();
    d->codec = codec;
    d->context = avcodec_alloc_context3(found);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    bool ok = d->context != nullptr && d->packet != nullptr && d->frame != nullptr;
    // Damaged input is answered through results: the decoder's own messages
    // about it are demoted below the level the process logs at.
    if (ok) d->context->log_level_offset = QuietOffset;
    if (ok && config != nullptr && configLength > 0) {
        d->context->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(configLength) + AV_INPUT_BUFFER_PADDING_SIZE));
        ok = d->context->extradata != nullptr;
        if (ok) {
            std::memcpy(d->context->extradata, config, size_t(configLength));
            d->context->extradata_size = configLength;
        }
    }
    if (ok) ok = avcodec_open2(d->context, found, nullptr) >= 0;
    if (!ok) {
        acDecoderClose(d);
        return nullptr;
    }
    return d;
}

void acDecoderClose(acDecoder* d) {
    if (d == nullptr) return;
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->context);
    delete d;
}

void acDecoderReset(acDecoder* d) {
    if (d != nullptr && d->context != nullptr) avcodec_flush_buffers(d->context);
}

void acDecoderSetChannelOrder(acDecoder* d, const int* positions, int count) {
    if (d == nullptr) return;
    d->order.assign(positions, positions + (count > 0 ? count : 0));
}

int acDecodeFrame(acDecoder* d, const uint8_t* input, int length, int& consumed, bool floats, void* output,
                  int capacity, acFrameInfo& info) {
    consumed = 0;
    info = acFrameInfo();
    if (d == nullptr || input == nullptr || length <= 0 || output == nullptr) return 1;
    int start = 0, size = length;
    if (d->codec != acCodec::Aac) {
        // Skip to the first valid header; a frame cut short is left for later.
        while (start < length && (size = acFrameLength(d->codec, input + start, length - start)) == 0)
            ++start;
        if (start >= length) {
            consumed = length;
            return 1;
        }
        if (start + size > length) {
            consumed = start;
            return 1;
        }
    }
    consumed = start + size;
    const int result = cdDecodeUnit(d->context, d->packet, d->frame, input + start, size);
    if (result != 0) return result;
    const AVFrame* f = d->frame;
    const int channels = f->ch_layout.nb_channels;
    const int64_t bytes = int64_t(f->nb_samples) * channels * (floats ? 4 : 2);
    if (channels <= 0 || bytes > capacity) {
        av_frame_unref(d->frame);
        return AVERROR(ERANGE);
    }
    // Which decoded channel each output channel takes.
    std::vector<int> map(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        map[size_t(c)] = c;
    if (!d->order.empty()) {
        std::vector<bool> used(static_cast<size_t>(channels), false);
        int next = 0;
        for (int position : d->order) {
            AVChannel candidates[2];
            ChannelsOf(position, candidates);
            for (AVChannel candidate : candidates) {
                const int index = candidate == AV_CHAN_NONE
                                      ? -1
                                      : av_channel_layout_index_from_channel(&f->ch_layout, candidate);
                if (index >= 0 && !used[size_t(index)] && next < channels) {
                    map[size_t(next++)] = index;
                    used[size_t(index)] = true;
                    break;
                }
            }
        }
        for (int c = 0; c < channels && next < channels; ++c)
            if (!used[size_t(c)]) map[size_t(next++)] = c;
    }
    if (floats)
        Interleave(f, map, static_cast<float*>(output));
    else
        Interleave(f, map, static_cast<int16_t*>(output));
    info.frames = f->nb_samples;
    info.channels = channels;
    info.sampleRate = f->sample_rate;
    av_frame_unref(d->frame);
    return 0;
}

acEncoder* acAacEncoderOpen(int sampleRate, int channels, int64_t bitRate) {
    const AVCodec* found = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (found == nullptr || sampleRate <= 0 || channels <= 0 || channels > 8) return nullptr;
    acEncoder* e = new acEncoder();
    e->context = avcodec_alloc_context3(found);
    e->packet = av_packet_alloc();
    e->frame = av_frame_alloc();
    bool ok = e->context != nullptr && e->packet != nullptr && e->frame != nullptr;
    if (ok) {
        AVCodecContext* c = e->context;
        c->log_level_offset = QuietOffset;
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = sampleRate;
        av_channel_layout_default(&c->ch_layout, channels);
        c->bit_rate = bitRate;
        c->profile = FF_PROFILE_AAC_LOW;
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, found, nullptr) >= 0 && c->frame_size == 1024;
    }
    if (ok) {
        e->frame->format = AV_SAMPLE_FMT_FLTP;
        e->frame->nb_samples = 1024;
        e->frame->sample_rate = sampleRate;
        ok = av_channel_layout_copy(&e->frame->ch_layout, &e->context->ch_layout) >= 0 &&
             av_frame_get_buffer(e->frame, 0) >= 0;
    }
    if (!ok) {
        acEncoderClose(e);
        return nullptr;
    }
    return e;
}

void acEncoderClose(acEncoder* e) {
    if (e == nullptr) return;
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    avcodec_free_context(&e->context);
    delete e;
}

int acEncoderDelay(const acEncoder* e) {
    return e != nullptr && e->context != nullptr ? e->context->initial_padding : 0;
}

int acEncodeFrame(acEncoder* e, const int16_t* input, uint8_t* output, int capacity, int& bytes) {
    bytes = 0;
    if (e == nullptr || output == nullptr) return -1;
    int result = 0;
    if (input != nullptr) {
        if ((result = av_frame_make_writable(e->frame)) < 0) return result;
        const int channels = e->context->ch_layout.nb_channels;
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(e->frame->extended_data[c]);
            for (int i = 0; i < 1024; ++i)
                plane[i] = float(input[size_t(i) * channels + c]) / 32768.0f;
        }
        result = avcodec_send_frame(e->context, e->frame);
    } else if (!e->flushed) {
        e->flushed = true;
        result = avcodec_send_frame(e->context, nullptr);
    }
    if (result < 0) return result;
    result = avcodec_receive_packet(e->context, e->packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 1;
    if (result < 0) return result;
    if (e->packet->size > capacity) {
        av_packet_unref(e->packet);
        return AVERROR(ERANGE);
    }
    std::memcpy(output, e->packet->data, size_t(e->packet->size));
    bytes = e->packet->size;
    av_packet_unref(e->packet);
    return 0;
}
