// A 1080p BGRA frame held in a platform pixel buffer, handed to the older
// video writer for a compressor that does not read such buffers: the writer
// copies it into a sample of its pool. Beside it libavutil copies the same
// rows; bytes per second of each. Where the heap puts the frame and the
// pooled picture differs from run to run, so the writer's copy is also
// measured with the buffer placed at a chosen distance behind the pooled
// picture: 16 bytes modulo the page is where two pictures side by side on
// the heap lie.
#include "CByteArray.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxPixelBuffer.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Orvelle::Kiv;

constexpr int Width = 1920;
constexpr int Height = 1080;

// Where the last frame noted lay; noted only while asked for.
bool notePicture = false;
const unsigned char* notedPicture = nullptr;

// Takes every frame and makes nothing, so that only the writer's work counts.
class CDiscardingCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("dscd");
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(FourCharCode("BGRA"));
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(ComponentID);
        return list;
    }
    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, CVideoSample*& output) override {
        output = nullptr;
        if (notePicture && input != nullptr) {
            RObject<CLockedDataReference> locked(input->GetLockedDataReference());
            notedPicture = locked != nullptr ? locked->GetData() : nullptr;
        }
        return 0;
    }
};

const bool discardingAdded =
    ComponentCatalogue::AddClass<CVideoCompressor, CDiscardingCompressor>(ComponentKind::VideoCompressor);

RObject<CVideoProperties> Source() {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("BGRA"));
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetTimeScale(25);
    properties->SetFrameDuration(1);
    return properties;
}

std::vector<unsigned char> Pattern() {
    std::vector<unsigned char> bytes(static_cast<size_t>(Width) * 4 * Height);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 31 + i / 4096);
    return bytes;
}

// A begun writer of the source's frames into the discarding compressor, or
// null with the case skipped.
RObject<CVideoAssetWriter> BegunWriter(benchmark::State& state, CVideoProperties* source) {
    if (!discardingAdded || !ComponentCatalogue::Register(ComponentKind::VideoCompressor,
                                                          CDiscardingCompressor::ComponentID, "Discarding")) {
        state.SkipWithError("the discarding compressor is not registered");
        return nullptr;
    }
    RObject<CVideoProperties> output(new CVideoProperties(source));
    output->SetFormat(CDiscardingCompressor::ComponentID);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, source, output));
    if (writer->Begin() != 0) {
        state.SkipWithError("no compressor");
        return nullptr;
    }
    return writer;
}

void BM_WriterCopiesBufferFrame(benchmark::State& state) {
    RObject<CVideoProperties> source(Source());
    RObject<CVideoAssetWriter> writer = BegunWriter(state, source);
    if (writer == nullptr) return;
    // The pattern's bytes shown as a platform buffer, as a decoder hands out frames.
    const std::vector<unsigned char> bytes = Pattern();
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CVideoSample> stored(new CVideoSample(0, 1, 0));
    stored->SetDataReference(
        RObject<CPixelBufferDataReference>(new CPixelBufferDataReference(array, Width * 4)));
    RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
    frame->SetDataReference(RObject<CCVImageBufferDataReference>(
        new CCVImageBufferDataReference(stored, source, FourCharCode("BGRA"))));
    RObject<CVideoAssetSample> sample(new CVideoAssetSample());
    sample->SetVideoSample(source, frame, 0, 0, false);
    for (auto _ : state) {
        if (writer->AddVideoAssetSample(sample) != 0) {
            state.SkipWithError("the writer refused the frame");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Width) * 4 * Height);
}
BENCHMARK(BM_WriterCopiesBufferFrame)->Unit(benchmark::kMicrosecond);

// The same frame in a buffer placed so that the pooled picture lies
// state.range(0) bytes past it modulo the page.
void BM_WriterCopiesPlacedBufferFrame(benchmark::State& state) {
    RObject<CVideoProperties> source(Source());
    RObject<CVideoAssetWriter> writer = BegunWriter(state, source);
    if (writer == nullptr) return;
    const std::vector<unsigned char> bytes = Pattern();
    std::vector<unsigned char> memory(bytes.size() + 4096);
    // A first frame shows where the pool keeps its picture; the pool hands
    // the same one out again while the compressor keeps none.
    auto frameAt = [&](unsigned char* at) {
        std::memcpy(at, bytes.data(), bytes.size());
        pxBuffer* buffer = nullptr;
        if (pxBufferCreateWithBytes(Width, Height, pxFormatBGRA, at, Width * 4, nullptr, nullptr, &buffer) !=
            0)
            return RObject<CVideoAssetSample>();
        RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
        frame->SetDataReference(
            RObject<CCVImageBufferDataReference>(new CCVImageBufferDataReference(buffer)));
        pxBufferRelease(buffer);
        RObject<CVideoAssetSample> sample(new CVideoAssetSample());
        sample->SetVideoSample(source, frame, 0, 0, false);
        return sample;
    };
    RObject<CVideoAssetSample> sample(frameAt(memory.data()));
    notePicture = true;
    const int first = sample != nullptr ? writer->AddVideoAssetSample(sample) : -1;
    notePicture = false;
    const unsigned char* pooled = notedPicture;
    if (first != 0 || pooled == nullptr) {
        state.SkipWithError("the writer refused the frame");
        return;
    }
    const uintptr_t ahead = static_cast<uintptr_t>(state.range(0));
    const size_t at =
        (reinterpret_cast<uintptr_t>(pooled) - ahead - reinterpret_cast<uintptr_t>(memory.data())) & 4095;
    sample = frameAt(memory.data() + at);
    if (sample == nullptr) {
        state.SkipWithError("no buffer");
        return;
    }
    for (auto _ : state) {
        if (writer->AddVideoAssetSample(sample) != 0) {
            state.SkipWithError("the writer refused the frame");
            break;
        }
    }
    notePicture = true;
    writer->AddVideoAssetSample(sample);
    notePicture = false;
    if (notedPicture != pooled)
        state.SkipWithError("the pool gave other memory: the distance is not the one asked");
    state.SetBytesProcessed(state.iterations() * int64_t(Width) * 4 * Height);
}
BENCHMARK(BM_WriterCopiesPlacedBufferFrame)->Arg(16)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_AvImageCopyPlane(benchmark::State& state) {
    const std::vector<unsigned char> from = Pattern();
    // Padded rows, as picture memory usually has them: the copy goes row by row.
    const int toStride = Width * 4 + 128;
    std::vector<uint8_t> to(static_cast<size_t>(toStride) * Height);
    for (auto _ : state) {
        av_image_copy_plane(to.data(), toStride, from.data(), Width * 4, Width * 4, Height);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Width) * 4 * Height);
}
BENCHMARK(BM_AvImageCopyPlane)->Unit(benchmark::kMicrosecond);

} // namespace
