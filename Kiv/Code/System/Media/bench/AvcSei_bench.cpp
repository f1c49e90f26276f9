// SEI and slice-header parsing of a real H.264 stream made by ffmpeg (x264,
// 250 frames with picture timing and inserted user data), all from memory:
// every SEI unit split into messages with picture timing read, and every
// slice header opened with its picture order. The peer is libavcodec's H.264
// parser over the same bytes, which also reads SEI and slice headers to
// split the stream into frames.
//
//   kivmedia_AvcSei_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSliceHeader.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

struct Stream {
    std::vector<unsigned char> bytes;
    std::vector<RObject<CMpeg4AvcNalUnit>> units;
};

const Stream& TheStream() {
    static Stream stream = [] {
        Stream made;
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("avcsei_bench_" + std::to_string(getpid()) + ".264");
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 250 -c:v libx264 "
            "-bf 2 -x264-params pic-struct=1:nal-hrd=vbr -b:v 1000k -maxrate 1000k -bufsize 2000k "
            "-bsf:v h264_metadata=sei_user_data=086f3693-b7b3-4f2c-9653-21492feee5b8+bench -f h264 '" +
            path.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::ifstream in(path, std::ios::binary);
        made.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
        RObject<CMpeg4AvcAccessUnit> all(new CMpeg4AvcAccessUnit());
        RObject<CByteArray> array(new CByteArray(made.bytes.data(), static_cast<int>(made.bytes.size())));
        if (all->ReadH264(array.ObjectPointer(), array->GetLength()) < 0) std::abort();
        RObject<CList<CMpeg4AvcNalUnit>> list(all->GetNalUnits());
        for (int i = 0; i < list->GetCount(); ++i)
            made.units.push_back(RObject<CMpeg4AvcNalUnit>(list->Get(i)));
        return made;
    }();
    return stream;
}

void BM_Ours_SeiAndSliceHeaders(benchmark::State& state) {
    const Stream& stream = TheStream();
    int64_t messages = 0;
    for (auto _ : state) {
        RObject<CMpeg4AvcSpsNalUnit> sps;
        RObject<CMpeg4AvcPpsNalUnit> pps;
        int64_t order = 0;
        for (const auto& unit : stream.units) {
            switch (unit->GetUnitType()) {
            case 7:
                sps = new CMpeg4AvcSpsNalUnit();
                if (sps->Read(unit.ObjectPointer()) < 0) state.SkipWithError("sps");
                break;
            case 8:
                pps = new CMpeg4AvcPpsNalUnit();
                if (pps->Read(sps, unit.ObjectPointer()) < 0) state.SkipWithError("pps");
                break;
            case 6: {
                RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
                if (sei->Read(unit.ObjectPointer()) < 0) state.SkipWithError("sei");
                for (int i = 0; i < sei->GetCount(); ++i) {
                    RObject<CMpeg4AvcSeiMessage> message(sei->Get(i));
                    ++messages;
                    if (message->GetPayloadType() != 1) continue;
                    RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
                    if (timing->Read(message, sps) < 0) state.SkipWithError("timing");
                }
                break;
            }
            case 1:
            case 5: {
                RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
                if (header->Read(sps, pps, unit.ObjectPointer()) < 0) state.SkipWithError("slice");
                order += header->GetPictureOrder();
                break;
            }
            default:
                break;
            }
        }
        benchmark::DoNotOptimize(order);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.bytes.size()));
    state.counters["messages"] = static_cast<double>(messages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Ours_SeiAndSliceHeaders)->Unit(benchmark::kMicrosecond);

void BM_Peer_LibavcodecH264Parser(benchmark::State& state) {
    const Stream& stream = TheStream();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    for (auto _ : state) {
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        const uint8_t* data = stream.bytes.data();
        int left = static_cast<int>(stream.bytes.size());
        int frames = 0;
        while (left > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) break;
            data += used;
            left -= used;
            if (outSize > 0) ++frames;
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        benchmark::DoNotOptimize(frames);
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.bytes.size()));
}
BENCHMARK(BM_Peer_LibavcodecH264Parser)->Unit(benchmark::kMicrosecond);

} // namespace
