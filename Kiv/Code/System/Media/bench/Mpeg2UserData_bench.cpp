// Splitting MPEG-2 video user data: a stream of 300 access units, each a
// sequence header, a GOP header, a picture header, two caption user-data
// units and 30 slices of 600 bytes. Measured: the split of the user data and
// GOP time code out of access units already parsed (as the media samples of
// the MPEG readers hold them), and the same from the access unit's bytes
// (cutting the units before the first slice, then splitting). libavcodec's
// MPEG-2 video parser cutting the same stream into pictures runs alongside:
// it does the start-code scan that the cut from bytes does, not the user-data
// split itself, which libavcodec does only inside its decoder.
// Throughput is access units (items) and bytes per second.
//
//   kivmedia_Mpeg2UserData_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CMpeg2GopTimeCode.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <random>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int AccessUnits = 300;

void Put(Bytes& out, unsigned char code, const Bytes& body) {
    out.insert(out.end(), {0, 0, 1, code});
    out.insert(out.end(), body.begin(), body.end());
}

// One access unit's bytes.
Bytes MakeAccessUnit(int index, std::mt19937& random) {
    Bytes out;
    Put(out, 0xB3, {0x0B, 0x00, 0x90, 0x14, 0xFF, 0xFF, 0xE0, 0x18});
    // 01:00:00, picture index % 16, closed GOP.
    Put(out, 0xB8, {0x04, 0x08, static_cast<unsigned char>(index & 0x0F), 0x40});
    Put(out, 0x00, {0x00, 0x0F, 0xFF, 0xF8});
    for (int k = 0; k < 2; ++k) {
        Bytes captions = {0x47, 0x41, 0x39, 0x34, 0x03, 0xD4, 0xFF};
        for (int t = 0; t < 20; ++t)
            captions.insert(captions.end(), {0xFC, 0x94, 0x2C});
        captions.push_back(0xFF);
        Put(out, 0xB2, captions);
    }
    std::uniform_int_distribution<int> byte(1, 255);
    for (int slice = 1; slice <= 30; ++slice) {
        Bytes body(600);
        for (unsigned char& b : body)
            b = static_cast<unsigned char>(byte(random));
        Put(out, static_cast<unsigned char>(slice), body);
    }
    return out;
}

struct Stream {
    std::vector<Bytes> units;
    Bytes all;
    Stream() {
        std::mt19937 random(7);
        for (int i = 0; i < AccessUnits; ++i) {
            units.push_back(MakeAccessUnit(i, random));
            all.insert(all.end(), units.back().begin(), units.back().end());
        }
    }
};

const Stream& TheStream() {
    static const Stream stream;
    return stream;
}

CVideoProperties* Mpeg2Properties() {
    auto* properties = new CVideoProperties();
    properties->SetFormat(FourCharCode("mp2v"));
    return properties;
}

int SplitOne(CVideoProperties* properties, CVideoSample* sample) {
    RObject<CMetadata> metadata = new CMetadata();
    if (CMpeg2GopTimeCode::Detach(properties, sample, metadata) < 0) abort();
    if (CMpeg2UserData::Detach(properties, sample, metadata) < 0) abort();
    // The GOP time code must have been found, or the split measured nothing.
    if (!metadata->ContainsElement(FourCharCode("gopt"))) abort();
    return metadata->GetElementCount();
}

void BM_SplitParsedAccessUnits(benchmark::State& state) {
    const Stream& stream = TheStream();
    RObject<CVideoProperties> properties = Mpeg2Properties();
    std::vector<RObject<CVideoSample>> samples;
    for (const Bytes& unit : stream.units) {
        RObject<CByteArray> bytes = new CByteArray(unit.data(), static_cast<int>(unit.size()));
        CMpeg2VideoDataReference* raw = nullptr;
        if (CMpeg2VideoDataReference::Create(bytes, -1, raw) < 0) abort();
        RObject<CMpeg2VideoDataReference> reference = raw;
        RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
        sample->SetDataReference(reference.ObjectPointer());
        samples.push_back(sample);
    }
    for (auto _ : state) {
        int found = 0;
        for (const auto& sample : samples)
            found += SplitOne(properties, sample);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * AccessUnits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.all.size()));
}
BENCHMARK(BM_SplitParsedAccessUnits);

void BM_SplitFromBytes(benchmark::State& state) {
    const Stream& stream = TheStream();
    RObject<CVideoProperties> properties = Mpeg2Properties();
    for (auto _ : state) {
        int found = 0;
        for (const Bytes& unit : stream.units) {
            RObject<CMpeg2VideoAccessUnit> parsed = new CMpeg2VideoAccessUnit();
            if (parsed->Read(unit.data(), static_cast<int>(unit.size()), true) < 0) abort();
            RObject<CMetadata> metadata = new CMetadata();
            if (CMpeg2UserData::Detach(properties, parsed.ObjectPointer(), metadata) < 0) abort();
            uint32_t type = 0;
            RObject<CMpeg2VideoCodingUnit> userData = parsed->GetCodingUnitOfType(0xB2);
            if (userData == nullptr || CMpeg2UserData::GetTypeFromCodingUnit(userData, type) < 0 ||
                type != FourCharCode("a53c"))
                abort();
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * AccessUnits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.all.size()));
}
BENCHMARK(BM_SplitFromBytes);

void BM_PeerLibavcodecParser(benchmark::State& state) {
    const Stream& stream = TheStream();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    for (auto _ : state) {
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        if (parser == nullptr) abort();
        const uint8_t* data = stream.all.data();
        int left = static_cast<int>(stream.all.size());
        int pictures = 0;
        while (left > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, data, left, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) abort();
            data += used;
            left -= used;
            if (outSize > 0) ++pictures;
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) ++pictures;
        av_parser_close(parser);
        if (pictures != AccessUnits) abort();
    }
    avcodec_free_context(&context);
    state.SetItemsProcessed(state.iterations() * AccessUnits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.all.size()));
}
BENCHMARK(BM_PeerLibavcodecParser);

} // namespace
