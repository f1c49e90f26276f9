// GXF packet reading: a stream of a MAP and 500 picture packets of 20 kB
// with audio packets between them, read packet by packet as the GXF index
// thread reads them, from memory (the data is shared, not copied: header
// parsing alone) and from a file behind the readers' stream cache (parsing and copying).
// Throughput is packets (items) and bytes per second.
//
//   kivmedia_GxfPacket_bench [benchmark flags]

#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CString.h"
#include "CMemoryStream.h"
#include "Media/Gxf/CGxfMapPacket.h"
#include "Media/Gxf/CGxfPacket.h"
#include "Media/Gxf/CGxfValue.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

constexpr int kPictures = 500;
constexpr int kPictureBytes = 20000;
constexpr int kAudioBytes = 3840;

void Add(CMemoryStream* stream, CGxfPacket* packet) {
    if (packet->Write(stream) < 0) abort();
}

CMemoryStream* MakeStream(int& packets) {
    auto* stream = new CMemoryStream();
    RObject<CGxfMapPacket> map(new CGxfMapPacket());
    for (uint8_t type : {12, 10}) {
        RObject<CGxfMapTrackDescription> track(new CGxfMapTrackDescription(type, type == 12 ? 0 : 1));
        for (uint8_t tag : {0x50, 0x51, 0x52}) {
            RObject<CGxfValue> value(new CGxfInt32Value(tag, tag == 0x50 ? 6 : 2));
            track->AddValue(value);
        }
        map->AddTrack(track);
    }
    Add(stream, map);
    packets = 1;
    RObject<CByteArray> picture(new CByteArray(kPictureBytes));
    picture->Clear();
    RObject<CByteArray> audio(new CByteArray(kAudioBytes));
    audio->Clear();
    for (int i = 0; i < kPictures; i++) {
        RObject<CGxfMediaPacket> video(new CGxfMediaPacket());
        const uint8_t pictureInfo[4] = {0x0D, 0x00, kPictureBytes >> 8, kPictureBytes & 0xFF};
        video->SetHeader(12, 0, static_cast<uint32_t>(2 * i), pictureInfo, static_cast<uint32_t>(2 * i), 1);
        video->SetBuffer(picture);
        Add(stream, video);
        RObject<CGxfMediaPacket> sound(new CGxfMediaPacket());
        const uint8_t audioInfo[4] = {0, 0, (kAudioBytes / 2) >> 8, (kAudioBytes / 2) & 0xFF};
        sound->SetHeader(10, 1, static_cast<uint32_t>(2 * i), audioInfo, static_cast<uint32_t>(2 * i), 1);
        sound->SetBuffer(audio);
        Add(stream, sound);
        packets += 2;
    }
    RObject<CGxfEosPacket> eos(new CGxfEosPacket());
    Add(stream, eos);
    return stream;
}

void BM_ReadPackets(benchmark::State& state) {
    int packets = 0;
    RObject<CMemoryStream> stream(MakeStream(packets));
    RObject<CStream> file;
    if (state.range(0) == 1) {
        char path[] = "/tmp/gxfbenchXXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor < 0) abort();
        if (write(descriptor, stream->GetData(), static_cast<size_t>(stream->GetLength())) !=
            stream->GetLength())
            abort();
        close(descriptor);
        RObject<CString> name(new CString(path));
        CStream* opened = nullptr;
        if (CFileDescriptorStream::Open(name, CFileStream::OpenRead, opened) < 0) abort();
        // As the container context opens files for readers: behind a cache.
        file = new CBufferedStream(opened, 16384, 16);
        opened->Release();
        unlink(path);
    }
    CStream* source = file != nullptr ? file.ObjectPointer() : static_cast<CStream*>(stream.ObjectPointer());
    for (auto _ : state) {
        source->Seek(0, CStream::Begin);
        int read = 0;
        for (;;) {
            CGxfPacket* packet = nullptr;
            if (CGxfPacket::Read(source, packet) < 0) abort();
            RObject<CGxfPacket> held(packet);
            if (held == nullptr || held->GetPacketType() == CGxfPacket::EosType) break;
            ++read;
        }
        if (read != packets) abort();
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * packets);
    state.SetBytesProcessed(state.iterations() * stream->GetLength());
}
BENCHMARK(BM_ReadPackets)->ArgName("file")->Arg(0)->Arg(1);

} // namespace
