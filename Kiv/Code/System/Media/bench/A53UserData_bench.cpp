// Caption user data of MPEG-2 pictures, one unit per picture: a "GA94"
// unit of 20 cc_data triplets parsed into its caption element, and the
// element written back into a user-data unit, as a transcode passing
// captions through does for every picture. libavcodec parses this user data
// only inside its decoder and offers no call for it alone, so no peer runs
// here; the split of whole access units against its parser is in the MPEG-2
// user-data benchmark. Throughput is units (items) and bytes per second.
//
//   kivmedia_A53UserData_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes CaptionUnit() {
    Bytes captions = {0x47, 0x41, 0x39, 0x34, 0x03, 0xD4, 0xFF};
    for (int t = 0; t < 20; ++t)
        captions.insert(captions.end(), {0xFC, static_cast<unsigned char>(0x80 + t), 0x2C});
    captions.push_back(0xFF);
    return captions;
}

void BM_ParseCaptionUnit(benchmark::State& state) {
    const Bytes bytes = CaptionUnit();
    RObject<CMpeg2VideoCodingUnit> unit =
        new CMpeg2VideoCodingUnit(0xB2, bytes.data(), static_cast<int>(bytes.size()));
    RObject<CVideoProperties> video = new CVideoProperties();
    for (auto _ : state) {
        RObject<CA53C708UserData> element = new CA53C708UserData();
        if (element->Detach(video, unit.ObjectPointer()) < 0) abort();
        RObject<CMetadataElement> block = element->GetElement();
        if (static_cast<CC708Metadata*>(block.ObjectPointer())->GetCaptionCount() != 20) abort();
        benchmark::DoNotOptimize(element.ObjectPointer());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseCaptionUnit);

void BM_WriteCaptionUnit(benchmark::State& state) {
    const Bytes bytes = CaptionUnit();
    RObject<CMpeg2VideoCodingUnit> source =
        new CMpeg2VideoCodingUnit(0xB2, bytes.data(), static_cast<int>(bytes.size()));
    RObject<CVideoProperties> video = new CVideoProperties();
    RObject<CA53C708UserData> element = new CA53C708UserData();
    if (element->Detach(video, source.ObjectPointer()) < 0) abort();
    for (auto _ : state) {
        RObject<CMpeg2VideoCodingUnit> unit = new CMpeg2VideoCodingUnit();
        if (element->Attach(video, unit.ObjectPointer()) < 0) abort();
        RObject<CByteArray> written = unit->GetBuffer();
        if (written == nullptr || written->length != static_cast<int>(bytes.size())) abort();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteCaptionUnit);

} // namespace
