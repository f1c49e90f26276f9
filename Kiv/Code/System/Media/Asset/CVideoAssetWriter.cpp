#include "Media/Asset/CVideoAssetWriter.h"

#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/CVideoFilter.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Filter/VideoDecompressors/PictureRows.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxPixelBuffer.h"

namespace Orvelle::Kiv {

namespace {

constexpr int Track = 0;
constexpr const char* AcceptsBuffersKey = "net.orvelle.acceptNonKivBuffers";

// The media format a pixel buffer's pixels are copied as; 0 for a buffer the
// writer does not copy.
uint32_t CopyFormatOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pxFormatBGRA:
        return FourCharCode("BGRA");
    case pxFormat2vuy:
    case FourCharCode("UYVY"):
        return FourCharCode("UYVY");
    default:
        return 0;
    }
}

// Pixels in a platform pixel buffer rather than in the library's own memory.
bool InPixelBuffer(const CVideoSample* frame) {
    RObject<CMediaSampleDataReference> data(frame != nullptr ? frame->GetDataReference() : nullptr);
    return data == nullptr || data->IsType(CCVImageBufferDataReference::TypeId);
}

void CopyTiming(CVideoSample* target, const CVideoSample* frame) {
    target->SetTime(frame->GetTime());
    target->SetCompositionOffset(frame->GetCompositionOffset());
    target->SetDuration(frame->GetDuration());
    target->SetFrameNumber(frame->GetFrameNumber());
}

void EndAndDrop(CVideoCompressor*& compressor) {
    if (compressor == nullptr) return;
    compressor->End();
    compressor->Release();
    compressor = nullptr;
}

} // namespace

CVideoAssetWriter::CVideoAssetWriter(CContainerWriter* container, CAssetCodecs* inventory,
                                     CVideoProperties* source, CVideoProperties* output)
    : CObject(TypeId), container(AddReference(container)), codecInventory(AddReference(inventory)),
      sourceProperties(AddReference(source)), outputProperties(AddReference(output)) {}

CVideoAssetWriter::~CVideoAssetWriter() {
    EndAndDrop(compressor);
    ReleaseReference(poolProperties);
    ReleaseReference(pool);
    ReleaseReference(outputProperties);
    ReleaseReference(sourceProperties);
    ReleaseReference(codecInventory);
    ReleaseReference(container);
}

int CVideoAssetWriter::Begin() {
    if (codecInventory == nullptr || outputProperties == nullptr) return RESULT_NULL_POINTER;
    bytesWritten = 0;
    if (!passThru) outputProperties->RemoveProperty("mp4v.compressorname");
    EndAndDrop(compressor);
    if (passThru) return 0;
    int result =
        codecInventory->GetVideoCompressorForProperties(outputProperties, compressor, sourceProperties);
    if (result < 0) return result;
    if (compressor == nullptr) return RESULT_NOT_SUPPORTED;
    result = compressor->SetInputProperties(sourceProperties);
    if (result >= 0) result = compressor->SetOutputFormat(outputProperties->GetFormat());
    if (result >= 0) result = compressor->Begin();
    if (result < 0) return result;
    // The coded description (with the compressor's configuration) is what the track stores.
    const CVideoProperties* coded = compressor->GetOutputProperties();
    if (coded != nullptr) {
        ReleaseReference(outputProperties);
        outputProperties = new CVideoProperties(coded);
    }
    return 0;
}

int CVideoAssetWriter::write(CVideoSample* coded) {
    if (container == nullptr) return RESULT_NULL_POINTER;
    RObject<CMediaSampleDataReference> data(coded->GetDataReference());
    if (data != nullptr) bytesWritten += data->GetLength();
    return container->WriteVideoSample(Track, coded);
}

int CVideoAssetWriter::drain(bool& written) {
    written = false;
    for (;;) {
        CVideoSample* coded = nullptr;
        int result = compressor->ReadSample(coded);
        RObject<CVideoSample> held(coded);
        if (result < 0) return result;
        if (coded == nullptr) return 0;
        result = write(coded);
        if (result < 0) return result;
        written = true;
    }
}

int CVideoAssetWriter::AddVideoAssetSample(CVideoAssetSample* sample) {
    if (passThru) {
        if (sample == nullptr) return 0;
        if (outputProperties == nullptr || sample->GetFormat() != outputProperties->GetFormat())
            return RESULT_FORMAT_ERROR;
        CVideoSample* stored = nullptr;
        int result = sample->GetVideoSample(stored);
        RObject<CVideoSample> held(stored);
        if (result < 0) return result;
        if (stored == nullptr) return RESULT_UNEXPECTED;
        result = write(stored);
        return result < 0 ? result : 0;
    }
    if (compressor == nullptr) return RESULT_NULL_POINTER;
    bool written = false;
    if (sample == nullptr) {
        const int result = drain(written);
        if (result < 0) return result;
        return written ? 2 : 0;
    }
    CVideoSample* frame = nullptr;
    sample->GetVideoSample(frame);
    RObject<CVideoSample> held(frame);
    CVideoSample* input = nullptr;
    int result = 0;
    if (InPixelBuffer(frame))
        result = bufferInput(sample, frame, input);
    else
        input = AddReference(frame);
    RObject<CVideoSample> given(input);
    if (result < 0) return result;
    result = compressor->WriteSample(input);
    if (result < 0) return result;
    result = drain(written);
    return result < 0 ? result : 0;
}

bool CVideoAssetWriter::compressorTakesBuffers() const {
    int32_t takes = 0;
    compressor->GetProperty(AcceptsBuffersKey, takes);
    const CVideoProperties* input = compressor->GetInputProperties();
    if (takes == 0 && input != nullptr) input->GetProperty(AcceptsBuffersKey, takes);
    return takes != 0;
}

int CVideoAssetWriter::bufferInput(CVideoAssetSample* sample, CVideoSample* frame, CVideoSample*& input) {
    input = nullptr;
    // Without a frame there is nothing to time a picture by.
    if (frame == nullptr) return RESULT_UNEXPECTED;
    // A compressor that reads platform buffers itself gets the frame as it
    // is (one without pixels is encoded as black).
    if (compressorTakesBuffers()) {
        input = AddReference(frame);
        return 0;
    }
    pxBuffer* buffer = sample->GetPixelBuffer();
    RObject<CMediaSampleDataReference> data(frame->GetDataReference());
    if (buffer == nullptr && data != nullptr)
        buffer = static_cast<CCVImageBufferDataReference*>(data.ObjectPointer())->GetBuffer();
    int result = RESULT_UNEXPECTED;
    if (buffer != nullptr && CopyFormatOf(pxBufferGetPixelFormat(buffer)) != 0)
        result = copyToPool(buffer, frame, input);
    pxBufferRelease(buffer);
    return result;
}

int CVideoAssetWriter::copyToPool(pxBuffer* buffer, CVideoSample* frame, CVideoSample*& input) {
    const uint32_t format = CopyFormatOf(pxBufferGetPixelFormat(buffer));
    const int width = pxBufferGetWidth(buffer);
    const int height = pxBufferGetHeight(buffer);
    if (width <= 0 || height <= 0) return RESULT_UNEXPECTED;
    if (pool == nullptr || poolProperties == nullptr || poolProperties->GetFormat() != format ||
        poolProperties->GetWidth() != width || poolProperties->GetHeight() != height) {
        // Pooled samples keep the pixel memory of their first use.
        ReleaseReference(pool);
        ReleaseReference(poolProperties);
        pool = new CVideoSamplePool();
        poolProperties = new CVideoProperties(sourceProperties);
        poolProperties->SetFormat(format);
        poolProperties->SetWidth(width);
        poolProperties->SetHeight(height);
    }
    CVideoSample* pooled = nullptr;
    int result = CVideoFilter::GetVideoSampleFromPool(pool, poolProperties, pooled);
    RObject<CVideoSample> made(pooled);
    if (result < 0) return result;
    if (pooled == nullptr) return RESULT_NULL_POINTER;
    CopyTiming(made, frame);
    made->SetPictureType(0);
    if (pxBufferLockBaseAddress(buffer, pxLockReadOnly) != 0) return RESULT_ERROR;
    {
        RObject<CLockedDataReference> target(made->GetLockedDataReference());
        const auto* from = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
        const int fromStride = pxBufferGetBytesPerRow(buffer);
        const int rowBytes = format == FourCharCode("BGRA") ? width * 4 : (width + 1) / 2 * 4;
        unsigned char* to = target != nullptr ? target->GetData() : nullptr;
        const int toStride = target != nullptr && target->GetStride() > 0 ? target->GetStride() : rowBytes;
        // Both sides are checked before a byte moves: a buffer or a pooled
        // sample shorter than the picture is refused, not overrun.
        if (from == nullptr || to == nullptr || fromStride < rowBytes || toStride < rowBytes ||
            static_cast<size_t>(fromStride) * static_cast<size_t>(height - 1) +
                    static_cast<size_t>(rowBytes) >
                pxBufferGetDataSize(buffer) ||
            static_cast<int64_t>(toStride) * (height - 1) + rowBytes > target->GetLength()) {
            result = RESULT_UNEXPECTED;
        } else {
            // The buffer may sit just behind the pooled memory; see CopyRow.
            for (int y = 0; y < height; y++)
                PictureRows::CopyRow(to + static_cast<size_t>(y) * static_cast<size_t>(toStride),
                                     from + static_cast<size_t>(y) * static_cast<size_t>(fromStride),
                                     static_cast<size_t>(rowBytes));
        }
    }
    pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    if (result < 0) return result;
    input = AddReference(made.ObjectPointer());
    return 0;
}

CVideoCompressor* CVideoAssetWriter::GetCompressor() const {
    return AddReference(compressor);
}

int CVideoAssetWriter::End() {
    if (compressor != nullptr && !passThru) {
        // Frames the compressor still holds would be lost behind the end marker.
        int result = compressor->WriteSample(nullptr);
        bool written = false;
        if (result >= 0) result = drain(written);
        if (result < 0) return result;
    }
    int result = container != nullptr ? container->WriteVideoSample(Track, nullptr) : RESULT_NULL_POINTER;
    if (result < 0) return result;
    return compressor != nullptr ? compressor->End() : 0;
}

bool CVideoAssetWriter::IsReady() {
    return container != nullptr && container->IsVideoReady(Track);
}

int CVideoAssetWriter::GetProperties(CVideoProperties*& out) const {
    out = AddReference(outputProperties);
    return out != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CVideoAssetWriter::GetSourceProperties(CVideoProperties*& out) const {
    out = AddReference(sourceProperties);
    return out != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CVideoAssetWriter::SetSourceProperties(CVideoProperties* properties) {
    CVideoProperties* held = AddReference(properties);
    ReleaseReference(sourceProperties);
    sourceProperties = held;
    return 0;
}

CContainerWriter* CVideoAssetWriter::GetContainerWriter() const {
    return AddReference(container);
}

} // namespace Orvelle::Kiv
