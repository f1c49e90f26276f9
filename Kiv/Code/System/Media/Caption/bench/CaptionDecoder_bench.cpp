// Caption decoding: 3,000 frames (100 seconds) of pop-on captions on CC1 as
// cc_data triplets, decoded by our caption decoder and, in the same run, by
// libavcodec's line-21 caption decoder. Items are frames. A digital caption
// stream (service 1, one window rewritten every second) and the cost of making
// a decoder are measured too.
//
//   kivcaption_CaptionDecoder_bench [benchmark flags]

#include "Media/Caption/CaptionDecoder.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kFrames = 3000;

uint8_t WithParity(uint8_t value) {
    return (__builtin_popcount(value) & 1) != 0 ? value : static_cast<uint8_t>(value | 0x80);
}

struct Triplet {
    uint8_t marker, d1, d2;
};

// One triplet per frame: a new two-row pop-on caption every 60 frames, null pairs between.
std::vector<Triplet> LineTwentyOneStream() {
    std::vector<Triplet> cycle;
    auto control = [&](uint8_t a, uint8_t b) {
        for (int i = 0; i < 2; ++i)
            cycle.push_back({0xFC, WithParity(a), WithParity(b)});
    };
    auto text = [&](const std::string& t) {
        for (size_t i = 0; i < t.size(); i += 2)
            cycle.push_back({0xFC, WithParity(static_cast<uint8_t>(t[i])),
                             i + 1 < t.size() ? WithParity(static_cast<uint8_t>(t[i + 1])) : uint8_t{0x80}});
    };
    control(0x14, 0x20);
    control(0x14, 0x2E);
    control(0x13, 0x50);
    text("THE QUICK BROWN FOX");
    control(0x14, 0x70);
    text("jumps over the lazy dog");
    control(0x14, 0x2F);
    while (cycle.size() < 60)
        cycle.push_back({0xFC, 0x80, 0x80});
    std::vector<Triplet> stream;
    while (stream.size() < kFrames)
        stream.insert(stream.end(), cycle.begin(), cycle.end());
    stream.resize(kFrames);
    return stream;
}

void OurLineTwentyOne(benchmark::State& state) {
    const std::vector<Triplet> stream = LineTwentyOneStream();
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    int64_t frame = 0;
    for (auto _ : state) {
        for (const Triplet& t : stream)
            decoder->DecodeTriplet(++frame, t.marker, t.d1, t.d2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(OurLineTwentyOne)->Name("line21/ours")->Unit(benchmark::kMicrosecond);

void LibavcodecLineTwentyOne(benchmark::State& state) {
    const std::vector<Triplet> stream = LineTwentyOneStream();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_EIA_608);
    if (codec == nullptr) {
        state.SkipWithError("libavcodec has no line-21 caption decoder");
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->pkt_timebase = AVRational{1001, 30000};
    if (avcodec_open2(context, codec, nullptr) < 0) abort();
    AVPacket* packet = av_packet_alloc();
    if (av_new_packet(packet, 3) < 0) abort();
    int64_t pts = 0;
    for (auto _ : state) {
        for (const Triplet& t : stream) {
            packet->data[0] = t.marker;
            packet->data[1] = t.d1;
            packet->data[2] = t.d2;
            packet->pts = packet->dts = ++pts;
            AVSubtitle subtitle;
            int got = 0;
            if (avcodec_decode_subtitle2(context, &subtitle, &got, packet) < 0) abort();
            if (got) avsubtitle_free(&subtitle);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
BENCHMARK(LibavcodecLineTwentyOne)->Name("line21/libavcodec")->Unit(benchmark::kMicrosecond);

// Service 1: every 30 frames one packet redefines window 0 and writes a line of text.
void OurDigitalService(benchmark::State& state) {
    std::vector<uint8_t> block = {0x98, 0x20, 0x00, 0x00, 0x01, 0x1F, 0x00, 0x88, 0x01};
    for (char c : std::string("THE QUICK BROWN FOX"))
        block.push_back(static_cast<uint8_t>(c));
    std::vector<uint8_t> packet = {0x00, static_cast<uint8_t>((1 << 5) | block.size())};
    packet.insert(packet.end(), block.begin(), block.end());
    if (packet.size() % 2 != 0) packet.push_back(0x00);
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    int64_t frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            ++frame;
            if (i % 30 == 0) {
                for (size_t k = 0; k < packet.size(); k += 2)
                    decoder->DecodeTriplet(frame, k == 0 ? 0xFF : 0xFE, packet[k], packet[k + 1]);
            }
            decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(OurDigitalService)->Name("dtvcc/ours")->Unit(benchmark::kMicrosecond);

void MakeDecoder(benchmark::State& state) {
    for (auto _ : state) {
        RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
        benchmark::DoNotOptimize(decoder.ObjectPointer());
    }
}
BENCHMARK(MakeDecoder)->Name("decoder/make")->Unit(benchmark::kMicrosecond);

} // namespace
