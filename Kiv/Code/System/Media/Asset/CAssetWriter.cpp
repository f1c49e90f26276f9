#include "Media/Asset/CAssetWriter.h"

#include "CPath.h"
#include "CString.h"
#include "CValueList.h"
#include "KivcoreCreate.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr const char* kCompressorName = "mp4v.compressorname";

int64_t LengthOf(CMediaSample* sample) {
    if (sample == nullptr || !sample->HasDataReference()) return 0;
    RObject<CLockedDataReference> view(sample->GetLockedDataReference());
    return view.ObjectPointer() != nullptr ? view->GetLength() : 0;
}

CValueList<uint32_t>* ListOf(uint32_t format) {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(format);
    return list;
}

} // namespace

// --- video ---

CAssetVideoWriter::CAssetVideoWriter(const CVideoProperties* properties)
    : CObject(0), inputProperties(new CVideoProperties(properties)),
      outputProperties(new CVideoProperties(properties)) {
    outputProperties->RemoveProperty(kCompressorName);
}

CAssetVideoWriter::~CAssetVideoWriter() {
    ReleaseReference(container);
    ReleaseReference(inputProperties);
    ReleaseReference(outputProperties);
}

void CAssetVideoWriter::Attach(CContainerWriter* writer, int index) {
    CAutoLock lock(this);
    CContainerWriter* previous = container;
    container = AddReference(writer);
    ReleaseReference(previous);
    trackIndex = index;
}

CVideoProperties* CAssetVideoWriter::GetOutputProperties() {
    CAutoLock lock(this);
    return AddReference(outputProperties);
}

CVideoProperties* CAssetVideoWriter::GetInputProperties() {
    CAutoLock lock(this);
    return AddReference(inputProperties);
}

CValueList<uint32_t>* CAssetVideoWriter::GetFormats() {
    CAutoLock lock(this);
    return ListOf(outputProperties->GetFormat());
}

int CAssetVideoWriter::SetFormat(uint32_t format) {
    CAutoLock lock(this);
    return format == outputProperties->GetFormat() ? 0 : RESULT_TYPE_MISMATCH;
}

int CAssetVideoWriter::Begin() {
    CAutoLock lock(this);
    return container != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CAssetVideoWriter::End() {
    CAutoLock lock(this);
    // After the index thread ended or the track took its end marker, the
    // container refuses this one; that is no failure of the caller's.
    if (container != nullptr) container->WriteVideoSample(trackIndex, nullptr);
    return 0;
}

int CAssetVideoWriter::WriteSample(CVideoSample* sample) {
    CAutoLock lock(this);
    if (container == nullptr) return RESULT_NULL_POINTER;
    bytesWritten += LengthOf(sample);
    const int result = container->WriteVideoSample(trackIndex, sample);
    return result < 0 ? result : 0;
}

bool CAssetVideoWriter::IsReady() {
    CAutoLock lock(this);
    return container != nullptr && container->IsVideoReady(trackIndex);
}

CContainerWriter* CAssetVideoWriter::GetContainerWriter() {
    CAutoLock lock(this);
    return AddReference(container);
}

int64_t CAssetVideoWriter::GetBytesWritten() {
    CAutoLock lock(this);
    return bytesWritten;
}

// --- audio ---

CAssetAudioWriter::CAssetAudioWriter(const CAudioProperties* properties)
    : CObject(0), inputProperties(new CAudioProperties(properties)),
      outputProperties(new CAudioProperties(properties)) {}

CAssetAudioWriter::~CAssetAudioWriter() {
    ReleaseReference(container);
    ReleaseReference(inputProperties);
    ReleaseReference(outputProperties);
}

void CAssetAudioWriter::Attach(CContainerWriter* writer, int index) {
    CAutoLock lock(this);
    CContainerWriter* previous = container;
    container = AddReference(writer);
    ReleaseReference(previous);
    trackIndex = index;
}

CAudioProperties* CAssetAudioWriter::GetOutputProperties() {
    CAutoLock lock(this);
    return AddReference(outputProperties);
}

CAudioProperties* CAssetAudioWriter::GetInputProperties() {
    CAutoLock lock(this);
    return AddReference(inputProperties);
}

CValueList<uint32_t>* CAssetAudioWriter::GetFormats() {
    CAutoLock lock(this);
    return ListOf(outputProperties->GetFormat());
}

int CAssetAudioWriter::SetFormat(uint32_t format) {
    CAutoLock lock(this);
    return format == outputProperties->GetFormat() ? 0 : RESULT_TYPE_MISMATCH;
}

int CAssetAudioWriter::Begin() {
    CAutoLock lock(this);
    return container != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CAssetAudioWriter::End() {
    CAutoLock lock(this);
    if (container != nullptr) container->WriteAudioSample(trackIndex, nullptr);
    return 0;
}

int CAssetAudioWriter::WriteSample(CAudioSample* sample) {
    CAutoLock lock(this);
    if (container == nullptr) return RESULT_NULL_POINTER;
    bytesWritten += LengthOf(sample);
    const int result = container->WriteAudioSample(trackIndex, sample);
    return result < 0 ? result : 0;
}

bool CAssetAudioWriter::IsReady() {
    CAutoLock lock(this);
    return container != nullptr && container->IsAudioReady(trackIndex);
}

CContainerWriter* CAssetAudioWriter::GetContainerWriter() {
    CAutoLock lock(this);
    return AddReference(container);
}

int64_t CAssetAudioWriter::GetBytesWritten() {
    CAutoLock lock(this);
    return bytesWritten;
}

// --- compressing video ---

CAssetVideoCompressor::CAssetVideoCompressor(const CVideoProperties* properties, uint32_t compressorId)
    : CAssetVideoWriter(properties) {
    const char* name = VideoFormat::GetName(properties != nullptr ? properties->GetFormat() : 0);
    if (name != nullptr) {
        RObject<CString> text(new CString(name));
        outputProperties->SetProperty(kCompressorName, text.ObjectPointer());
    }
    RObject<CVideoCompressor> made;
    CreateVideoCompressor(made, compressorId);
    compressor = AddReference(made.ObjectPointer());
}

CAssetVideoCompressor::~CAssetVideoCompressor() {
    ReleaseReference(compressor);
}

CVideoCompressor* CAssetVideoCompressor::GetCompressor() {
    return AddReference(compressor);
}

CValueList<uint32_t>* CAssetVideoCompressor::GetFormats() {
    return compressor != nullptr ? compressor->GetInputFormats() : nullptr;
}

int CAssetVideoCompressor::SetFormat(uint32_t format) {
    if (compressor == nullptr) return 0;
    RObject<CValueList<uint32_t>> formats(compressor->GetInputFormats());
    bool known = false;
    for (int i = 0; formats.ObjectPointer() != nullptr && i < formats->GetCount() && !known; i++) {
        uint32_t value = 0;
        known = formats->GetValue(i, value) >= 0 && value == format;
    }
    if (!known) return RESULT_NOT_SUPPORTED;
    inputProperties->SetFormat(format);
    int result = compressor->SetInputProperties(inputProperties);
    if (result < 0) return result;
    return compressor->SetOutputFormat(outputProperties->GetFormat());
}

int CAssetVideoCompressor::Begin() {
    int result = CAssetVideoWriter::Begin();
    if (result < 0) return result;
    if (compressor == nullptr) return RESULT_NULL_POINTER;
    return compressor->Begin();
}

int CAssetVideoCompressor::End() {
    CAssetVideoWriter::End();
    return compressor != nullptr ? compressor->End() : 0;
}

int CAssetVideoCompressor::WriteSample(CVideoSample* sample) {
    if (compressor == nullptr) return RESULT_NULL_POINTER;
    CVideoSample* output = nullptr;
    int result = compressor->Compress(sample, output);
    if (result < 0) {
        ReleaseReference(output);
        return result;
    }
    RObject<CContainerWriter> writer(GetContainerWriter());
    if (writer.ObjectPointer() == nullptr) {
        ReleaseReference(output);
        return RESULT_NULL_POINTER;
    }
    if (output != nullptr) {
        {
            CAutoLock lock(this);
            bytesWritten += LengthOf(output);
        }
        result = writer->WriteVideoSample(trackIndex, output);
        output->Release();
        if (result < 0) return result;
        return sample != nullptr ? 0 : 2;
    }
    if (sample != nullptr) return 0;
    result = writer->WriteVideoSample(trackIndex, nullptr);
    return result < 0 ? result : 0;
}

// --- the asset writer ---

CAssetWriter::CAssetWriter() : CObject(0) {}

CAssetWriter::~CAssetWriter() {
    for (CAssetVideoWriter* writer : videoWriters)
        writer->Release();
    for (CAssetAudioWriter* writer : audioWriters)
        writer->Release();
    ReleaseReference(container);
    ReleaseReference(path);
}

int CAssetWriter::Create(uint32_t containerId, const char* text) {
    if (text == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(container);
    container = nullptr;
    RObject<CContainerWriter> made(CContainerWriterInventory::Create(containerId));
    if (made.ObjectPointer() == nullptr) return RESULT_NOT_IMPLEMENTED;
    ReleaseReference(path);
    path = new CString(text);
    RObject<CString> name(CPath::GetFileNameWithoutExtension(path));
    if (name.ObjectPointer() == nullptr || name->GetLength() == 0) return RESULT_NULL_POINTER;
    RObject<CString> directory(CPath::GetDirectoryName(path));
    // A bare name is written relative to the current directory.
    RObject<CContainerDirectoryContext> context(
        directory.ObjectPointer() != nullptr ? new CContainerDirectoryContext(directory.ObjectPointer())
                                             : new CContainerDirectoryContext(""));
    int result = made->SetContext(context.ObjectPointer());
    if (result < 0) return result;
    if ((result = made->SetName(name.ObjectPointer())) < 0) return result;
    container = AddReference(made.ObjectPointer());
    return 0;
}

int CAssetWriter::AddVideoWriter(CAssetVideoWriter* writer) {
    if (writer == nullptr || container == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> properties(writer->GetOutputProperties());
    if (properties.ObjectPointer() == nullptr) return RESULT_NULL_POINTER;
    const int result = container->AddVideoMedia(properties.ObjectPointer());
    if (result < 0) return result;
    videoWriters.push_back(AddReference(writer));
    writer->Attach(container, static_cast<int>(videoWriters.size()) - 1);
    return 0;
}

int CAssetWriter::AddAudioWriter(CAssetAudioWriter* writer) {
    if (writer == nullptr || container == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> properties(writer->GetOutputProperties());
    if (properties.ObjectPointer() == nullptr) return RESULT_NULL_POINTER;
    const int result = container->AddAudioMedia(properties.ObjectPointer());
    if (result < 0) return result;
    audioWriters.push_back(AddReference(writer));
    writer->Attach(container, static_cast<int>(audioWriters.size()) - 1);
    return 0;
}

int CAssetWriter::GetVideoWriter(int index, CAssetVideoWriter*& out) const {
    if (index < 0 || index >= GetVideoWriterCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = AddReference(videoWriters[static_cast<size_t>(index)]);
    return 0;
}

int CAssetWriter::GetAudioWriter(int index, CAssetAudioWriter*& out) const {
    if (index < 0 || index >= GetAudioWriterCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = AddReference(audioWriters[static_cast<size_t>(index)]);
    return 0;
}

int CAssetWriter::Begin() {
    return container != nullptr ? container->BeginIndex() : RESULT_NULL_POINTER;
}

int CAssetWriter::End() {
    return container != nullptr ? container->EndIndex() : RESULT_NULL_POINTER;
}

bool CAssetWriter::WaitForMedia(int milliseconds) {
    return container != nullptr && container->WaitForMedia(milliseconds);
}

CString* CAssetWriter::GetPath() const {
    return path != nullptr ? CString::Clone(path) : nullptr;
}

CContainerWriter* CAssetWriter::GetContainerWriter() const {
    return AddReference(container);
}

// Each object is made before the handle is touched: a failure leaves the
// handle as it was, and no exception leaves the library.

void CreateAssetWriter(RObject<CAssetWriter>& writer) {
    try {
        writer = new CAssetWriter();
    } catch (...) {
    }
}

void CreateAssetVideoWriter(RObject<CAssetVideoWriter>& writer, const CVideoProperties* properties) {
    try {
        writer = new CAssetVideoWriter(properties);
    } catch (...) {
    }
}

void CreateAssetVideoCompressor(RObject<CAssetVideoCompressor>& writer, const CVideoProperties* properties,
                                uint32_t compressorId) {
    try {
        writer = new CAssetVideoCompressor(properties, compressorId);
    } catch (...) {
    }
}

void CreateAssetAudioWriter(RObject<CAssetAudioWriter>& writer, const CAudioProperties* properties) {
    try {
        writer = new CAssetAudioWriter(properties);
    } catch (...) {
    }
}

} // namespace Orvelle::Kiv
