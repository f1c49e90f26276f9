// The VideoToolbox decompressor at 1080p beside libavcodec doing the same work
// in the same run: decoding H.264 (with B-frames) and ProRes HQ and converting
// each picture to 'UYVY', the library choosing its thread count on both sides.
// The MainConcept H.264 component likewise, into 'YV12' with slice threads.
// The decoders' H.264 sample framing: length-prefixed units into an Annex B
// stream (parameter sets in front of the key frame) beside libavcodec's
// h264_mp4toannexb filter, and Annex B into length prefixes (no public peer).
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CMainConceptDecompressors.h"
#include "Media/Filter/VideoDecompressors/AvcInput.h"
#include "Media/Filter/VideoDecompressors/CVideoToolboxDecompressor.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace Orvelle::Kiv;
using Bytes = std::vector<uint8_t>;

constexpr int Width = 1920, Height = 1080, Count = 12;

struct Coded {
    Bytes configuration; // avcC for H.264
    std::vector<Bytes> frames;
    std::vector<int64_t> pts, dts;
};

// The NAL units of an Annex B byte stream.
std::vector<Bytes> Units(const uint8_t* data, size_t size) {
    std::vector<Bytes> units;
    size_t i = 0, begin = 0;
    bool open = false;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (open) {
                size_t end = i;
                while (end > begin && data[end - 1] == 0)
                    --end;
                units.emplace_back(data + begin, data + end);
            }
            i += 3;
            begin = i;
            open = true;
        } else {
            ++i;
        }
    }
    if (open && begin < size) units.emplace_back(data + begin, data + size);
    return units;
}

// Length-prefixed NAL units (4 bytes), as the sample entries of a movie hold them.
Bytes LengthPrefixed(const uint8_t* data, size_t size) {
    Bytes out;
    for (const Bytes& unit : Units(data, size)) {
        for (int b = 3; b >= 0; --b)
            out.push_back(uint8_t(unit.size() >> (8 * b)));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// An avcC record of the parameter sets in Annex B extradata.
Bytes AvcConfiguration(const uint8_t* data, size_t size) {
    Bytes sps, pps;
    for (const Bytes& unit : Units(data, size)) {
        if (unit.empty()) continue;
        if ((unit[0] & 0x1F) == 7) sps = unit;
        if ((unit[0] & 0x1F) == 8) pps = unit;
    }
    if (sps.size() < 4 || pps.empty()) std::abort();
    Bytes avcC{1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
    avcC.insert(avcC.end(), sps.begin(), sps.end());
    avcC.push_back(1);
    avcC.push_back(uint8_t(pps.size() >> 8));
    avcC.push_back(uint8_t(pps.size()));
    avcC.insert(avcC.end(), pps.begin(), pps.end());
    return avcC;
}

// Twelve frames of a moving gradient from libavcodec's encoder.
const Coded& Stream(bool h264) {
    static Coded coded[2];
    Coded& out = coded[h264];
    if (!out.frames.empty()) return out;
    const AVCodec* codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder_by_name("prores_ks");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    context->pix_fmt = h264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P10LE;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    if (h264) {
        context->max_b_frames = 2;
        context->gop_size = 12;
        context->bit_rate = 20000000;
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // avcC in the extradata
    } else {
        av_opt_set_int(context->priv_data, "profile", 3, 0);
    }
    if (avcodec_open2(context, codec, nullptr) < 0) std::abort();
    if (h264) out.configuration = AvcConfiguration(context->extradata, size_t(context->extradata_size));
    AVFrame* frame = av_frame_alloc();
    frame->width = Width;
    frame->height = Height;
    frame->format = context->pix_fmt;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto take = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            if (h264)
                out.frames.push_back(LengthPrefixed(packet->data, size_t(packet->size)));
            else
                out.frames.emplace_back(packet->data, packet->data + packet->size);
            out.pts.push_back(packet->pts);
            out.dts.push_back(packet->dts);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < Count; ++i) {
        av_frame_make_writable(frame);
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? Width : Width / 2;
            const int h = p == 0 || !h264 ? Height : Height / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = 64 + ((x * 3 + y * 2 + i * 16 + p * 40) % 800) + ((x * y) % 9);
                    if (h264)
                        frame->data[p][y * frame->linesize[p] + x] = uint8_t(v >> 2);
                    else
                        reinterpret_cast<uint16_t*>(frame->data[p] + y * frame->linesize[p])[x] = uint16_t(v);
                }
        }
        frame->pts = i;
        avcodec_send_frame(context, frame);
        take();
    }
    avcodec_send_frame(context, nullptr);
    take();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

template <typename Decoder> void Ours(benchmark::State& state, bool h264, unsigned int outputFormat) {
    const Coded& coded = Stream(h264);
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(h264 ? FourCharCode("avc1") : FourCharCode("apch"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(1);
    if (!coded.configuration.empty()) {
        RObject<CByteArray> bytes(new CByteArray(int(coded.configuration.size())));
        std::memcpy(bytes->GetData(), coded.configuration.data(), coded.configuration.size());
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
        properties->AddExtension(extension.ObjectPointer());
    }
    std::vector<RObject<CVideoSample>> samples;
    for (size_t i = 0; i < coded.frames.size(); ++i) {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, int(coded.pts[i] - coded.dts[i])));
        sample->SetTime(coded.dts[i]);
        RObject<CByteArray> array(new CByteArray(int(coded.frames[i].size())));
        std::memcpy(array->GetData(), coded.frames[i].data(), coded.frames[i].size());
        RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
        samples.push_back(sample);
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        Decoder decoder;
        if (decoder.SetInputProperties(properties) < 0 || decoder.SetOutputFormat(outputFormat) < 0 ||
            decoder.Begin() < 0) {
            state.SkipWithError("no decoder");
            return;
        }
        for (RObject<CVideoSample>& sample : samples)
            if (decoder.WriteSample(sample) < 0) state.SkipWithError("decode failed");
        decoder.WriteSample(nullptr);
        for (;;) {
            CVideoSample* out = nullptr;
            if (decoder.ReadSample(out) < 0 || out == nullptr) break;
            out->Release();
            ++pictures;
        }
        decoder.End();
    }
    if (pictures != int64_t(state.iterations()) * int64_t(samples.size()))
        state.SkipWithError("pictures missing");
    state.SetItemsProcessed(pictures);
}

void Peer(benchmark::State& state, bool h264, AVPixelFormat outputFormat = AV_PIX_FMT_UYVY422,
          bool sliceThreads = false) {
    Coded coded = Stream(h264);
    const AVCodec* codec = avcodec_find_decoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_PRORES);
    std::vector<size_t> sizes;
    for (Bytes& bytes : coded.frames) {
        sizes.push_back(bytes.size());
        bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    std::vector<uint8_t> picture(size_t(Width) * Height * 2);
    uint8_t* uyvyTarget[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int uyvyStrides[4] = {Width * 2, 0, 0, 0};
    uint8_t* planarTarget[4] = {picture.data(), picture.data() + Width * Height,
                                picture.data() + Width * Height * 5 / 4, nullptr};
    const int planarStrides[4] = {Width, Width / 2, Width / 2, 0};
    uint8_t* const* target = outputFormat == AV_PIX_FMT_UYVY422 ? uyvyTarget : planarTarget;
    const int* strides = outputFormat == AV_PIX_FMT_UYVY422 ? uyvyStrides : planarStrides;
    SwsContext* scaler = nullptr;
    int64_t pictures = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 0;
        if (sliceThreads) context->thread_type = FF_THREAD_SLICE;
        if (!coded.configuration.empty()) {
            context->extradata =
                static_cast<uint8_t*>(av_mallocz(coded.configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(context->extradata, coded.configuration.data(), coded.configuration.size());
            context->extradata_size = int(coded.configuration.size());
        }
        if (avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("no peer");
            return;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto take = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              AVPixelFormat(frame->format), Width, Height, AV_PIX_FMT_UYVY422,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr);
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, strides);
                ++pictures;
                av_frame_unref(frame);
            }
        };
        for (size_t i = 0; i < coded.frames.size(); ++i) {
            packet->data = coded.frames[i].data();
            packet->size = int(sizes[i]);
            packet->pts = coded.pts[i];
            packet->dts = coded.dts[i];
            avcodec_send_packet(context, packet);
            take();
        }
        avcodec_send_packet(context, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    sws_freeContext(scaler);
    state.SetItemsProcessed(pictures);
}

void BM_VideoToolboxH264_UYVY(benchmark::State& state) {
    Ours<CVideoToolboxDecompressor>(state, true, FourCharCode("UYVY"));
}
void BM_VideoToolboxH264_Peer(benchmark::State& state) {
    Peer(state, true);
}
void BM_VideoToolboxProResHQ_UYVY(benchmark::State& state) {
    Ours<CVideoToolboxDecompressor>(state, false, FourCharCode("UYVY"));
}
void BM_MainConceptH264_YV12(benchmark::State& state) {
    Ours<CMainConceptH264Decompressor>(state, true, FourCharCode("YV12"));
}
void BM_MainConceptH264_Peer(benchmark::State& state) {
    Peer(state, true, AV_PIX_FMT_YUV420P, true);
}
void BM_VideoToolboxProResHQ_Peer(benchmark::State& state) {
    Peer(state, false);
}
// The coded frames as samples of the given framing, with the stream's record.
struct Framed {
    RObject<CMpeg4AvcDecoderConfiguration> configuration;
    std::vector<RObject<CVideoSample>> samples;
    int64_t bytes = 0;
};

Framed FramedSamples(bool annexB) {
    const Coded& coded = Stream(true);
    Framed framed;
    framed.configuration = new CMpeg4AvcDecoderConfiguration();
    RObject<CByteArray> record(new CByteArray(coded.configuration.data(), int(coded.configuration.size())));
    if (framed.configuration->Read(record) < 0) std::abort();
    for (const Bytes& frame : coded.frames) {
        Bytes bytes;
        for (size_t at = 0; at + 4 <= frame.size();) {
            const size_t size = size_t(frame[at]) << 24 | size_t(frame[at + 1]) << 16 |
                                size_t(frame[at + 2]) << 8 | frame[at + 3];
            if (annexB)
                bytes.insert(bytes.end(), {0, 0, 0, 1});
            else
                bytes.insert(bytes.end(), frame.begin() + long(at), frame.begin() + long(at) + 4);
            bytes.insert(bytes.end(), frame.begin() + long(at) + 4, frame.begin() + long(at + 4 + size));
            at += 4 + size;
        }
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CByteArray> array(new CByteArray(bytes.data(), int(bytes.size())));
        RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
        sample->SetDataReference(reference.ObjectPointer());
        framed.samples.push_back(sample);
        framed.bytes += int64_t(bytes.size());
    }
    return framed;
}

void Framing(benchmark::State& state, bool annexB) {
    const Framed framed = FramedSamples(annexB);
    const unsigned from = annexB ? FourCharCode("h264") : FourCharCode("avc1");
    const unsigned to = annexB ? FourCharCode("avc1") : FourCharCode("h264");
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (size_t i = 0; i < framed.samples.size(); ++i) {
            if (RewriteAvcSample(framed.samples[i], from, framed.configuration, to, !annexB && i == 0, out) <
                0)
                std::abort();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * framed.bytes);
}

void BM_H264Framing_Avc1ToAnnexB(benchmark::State& state) {
    Framing(state, false);
}
void BM_H264Framing_AnnexBToAvc1(benchmark::State& state) {
    Framing(state, true);
}
void BM_H264Framing_Avc1ToAnnexB_Peer(benchmark::State& state) {
    const Coded& coded = Stream(true);
    int64_t bytes = 0;
    for (const Bytes& frame : coded.frames)
        bytes += int64_t(frame.size());
    const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        // A fresh filter each pass, as a decoder start needs the parameter sets again.
        AVBSFContext* context = nullptr;
        if (av_bsf_alloc(filter, &context) < 0) std::abort();
        context->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
        context->par_in->codec_id = AV_CODEC_ID_H264;
        context->par_in->extradata =
            static_cast<uint8_t*>(av_mallocz(coded.configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context->par_in->extradata, coded.configuration.data(), coded.configuration.size());
        context->par_in->extradata_size = int(coded.configuration.size());
        if (av_bsf_init(context) < 0) std::abort();
        for (const Bytes& frame : coded.frames) {
            if (av_new_packet(packet, int(frame.size())) < 0) std::abort();
            std::memcpy(packet->data, frame.data(), frame.size());
            if (av_bsf_send_packet(context, packet) < 0) std::abort();
            while (av_bsf_receive_packet(context, packet) == 0) {
                benchmark::DoNotOptimize(packet->data);
                av_packet_unref(packet);
            }
        }
        av_bsf_free(&context);
    }
    av_packet_free(&packet);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

BENCHMARK(BM_H264Framing_Avc1ToAnnexB);
BENCHMARK(BM_H264Framing_Avc1ToAnnexB_Peer);
BENCHMARK(BM_H264Framing_AnnexBToAvc1);
BENCHMARK(BM_VideoToolboxH264_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoToolboxH264_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoToolboxProResHQ_UYVY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoToolboxProResHQ_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainConceptH264_YV12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainConceptH264_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
