#include "Media/Asset/CVideoAssetWriter.h"

#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int Track = 0;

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
    if (frame == nullptr || !frame->HasDataReference()) return RESULT_UNEXPECTED;
    int result = compressor->WriteSample(frame);
    if (result < 0) return result;
    result = drain(written);
    return result < 0 ? result : 0;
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
