// AVC-Intra user data per frame: the 512-byte UMID block read into its time
// code and written back, and a VANC message of four caption-sized packets
// read into ancillary packets and written back. No peer library reads these
// messages, so the figures stand alone.
//
//   kivmedia_AvcIntraUserData_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAvcIntraUserData.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CMpeg4AvcSeiMessage> MessageOf(const unsigned char* bytes, int length) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    message->SetPayloadType(5);
    RObject<CByteArray> payload(new CByteArray(bytes, length));
    message->SetPayload(payload);
    return message;
}

void UmidReadAndWrite(benchmark::State& state) {
    RObject<CAvcIntraUmidUserData> source(new CAvcIntraUmidUserData());
    {
        CMetadataElement* held = source->GetElement();
        static_cast<CTimeCodeMetadata*>(held)->SetTimeCode(0x10, 0x20, 0x30, 0x12);
        ReleaseReference(held);
    }
    unsigned char payload[CAvcIntraUmidUserData::PayloadLength];
    source->WritePayload(payload);
    RObject<CMpeg4AvcSeiMessage> message = MessageOf(payload, sizeof payload);
    RObject<CAvcIntraUmidUserData> element(new CAvcIntraUmidUserData());
    for (auto _ : state) {
        if (element->Detach(nullptr, message.ObjectPointer()) < 0) std::abort();
        element->WritePayload(payload);
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(sizeof payload));
}
BENCHMARK(UmidReadAndWrite);

void VancReadAndWrite(benchmark::State& state) {
    RObject<CAvcIntraVancUserData> source(new CAvcIntraVancUserData());
    {
        CMetadataElement* held = source->GetElement();
        auto* ancillary = static_cast<CAncillaryMetadata*>(held);
        std::vector<unsigned char> words(64);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<unsigned char>(i * 7);
        RObject<CByteArray> data(new CByteArray(words.data(), static_cast<int>(words.size())));
        for (int i = 0; i < 4; ++i)
            if (ancillary->AddPacket(9 + i, 0, 0x50, 0x01, 64, data, 0) < 0) std::abort();
        ReleaseReference(held);
    }
    CByteArray* raw = nullptr;
    if (source->WritePayload(raw) < 0) std::abort();
    RObject<CByteArray> bytes(raw);
    RObject<CMpeg4AvcSeiMessage> message = MessageOf(bytes->GetData(), bytes->GetLength());
    for (auto _ : state) {
        RObject<CAvcIntraVancUserData> element(new CAvcIntraVancUserData());
        if (element->Detach(nullptr, message.ObjectPointer()) < 0) std::abort();
        CByteArray* written = nullptr;
        if (element->WritePayload(written) < 0) std::abort();
        RObject<CByteArray> owned(written);
        benchmark::DoNotOptimize(owned->GetData());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(bytes->GetLength()));
}
BENCHMARK(VancReadAndWrite);

} // namespace
