// Caption distribution packets: a 29.97 fps packet as a caption writer makes
// it (a time-code section and a cc_data section of 20 triplets, one CEA-608
// pair and 19 padding triplets), written to its bytes and parsed back from
// them, and the same packet through the element's record form. No peer
// library parses or writes these packets (libavcodec reads cc_data only out
// of SEI and MPEG-2 user data), so the figures stand alone.
// Throughput is packets (items) and bytes per second.
//
//   kivmedia_Cdp_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CCdpSection.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Orvelle::Kiv;

namespace {

CCdpMetadata* MakePacket() {
    auto* cdp = new CCdpMetadata();
    cdp->SetFrameRateCode(CCdpMetadata::GetFrameRateCode(30000.0 / 1001.0));
    cdp->SetSequenceCount(0x1234);
    cdp->SetFlags(cdp->GetFlags() | 0x80);
    RObject<CCdpTimeCodeSection> timeCode = new CCdpTimeCodeSection();
    const uint8_t time[4] = {0x01, 0x02, 0x03, 0x44};
    timeCode->SetTimeCode(time);
    cdp->AddSection(timeCode.ObjectPointer());
    RObject<CC708Metadata> block = new CC708Metadata();
    RObject<CC708Caption> pair = CC708Caption::CreateNull(0);
    pair->SetData(0x94, 0x2C);
    block->AddCaption(pair.ObjectPointer());
    if (block->PadToFrameRate(30000.0 / 1001.0) < 0 || cdp->AddElement(block.ObjectPointer()) < 0) abort();
    return cdp;
}

void BM_CdpWrite(benchmark::State& state) {
    RObject<CCdpMetadata> cdp = MakePacket();
    int64_t bytes = 0;
    for (auto _ : state) {
        CByteArray* raw = nullptr;
        if (cdp->GetUserDataWords(raw) < 0) abort();
        bytes += raw->length;
        benchmark::DoNotOptimize(raw->GetData());
        raw->Release();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CdpWrite);

void BM_CdpParse(benchmark::State& state) {
    RObject<CCdpMetadata> source = MakePacket();
    CByteArray* raw = nullptr;
    if (source->GetUserDataWords(raw) < 0) abort();
    RObject<CByteArray> words = raw;
    for (auto _ : state) {
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        if (cdp->SetUserDataWords(words.ObjectPointer()) < 0 || cdp->GetSectionCount() != 2) abort();
        benchmark::DoNotOptimize(cdp.ObjectPointer());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * words->length);
}
BENCHMARK(BM_CdpParse);

void BM_CdpRecordRoundTrip(benchmark::State& state) {
    RObject<CCdpMetadata> source = MakePacket();
    int64_t bytes = 0;
    for (auto _ : state) {
        CByteArray* raw = nullptr;
        if (source->Write(raw) < 0) abort();
        RObject<CByteArray> record = raw;
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        if (cdp->Read(record.ObjectPointer()) < 0) abort();
        bytes += record->length;
        benchmark::DoNotOptimize(cdp.ObjectPointer());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CdpRecordRoundTrip);

} // namespace

BENCHMARK_MAIN();
