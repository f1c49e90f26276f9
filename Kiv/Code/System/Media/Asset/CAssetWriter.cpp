#include "Media/Asset/CAssetWriter.h"

#include "CByteArray.h"
#include "CPath.h"
#include "CString.h"
#include "CValueList.h"
#include "KivcoreCreate.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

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

// The compressor's input formats for the output format. A compressor
// described by a table lists them only once its output is set, which needs
// an input first: its table's rows that make the output format say them.
CValueList<uint32_t>* InputFormatsOf(CVideoCompressor* compressor, uint32_t output) {
    if (compressor == nullptr) return nullptr;
    CValueList<uint32_t>* listed = compressor->GetInputFormats();
    if (listed != nullptr && listed->GetCount() > 0) return listed;
    const CVideoFilter::ConfigurationMap* table = compressor->GetConfigurationTable();
    if (table == nullptr) return listed;
    if (listed == nullptr) listed = new CValueList<uint32_t>();
    for (const CVideoFilter::ConfigurationMap* row = table; !row->IsTerminator(); ++row)
        if ((row->output.format == 0 || row->output.format == output) && row->input.format != 0 &&
            !listed->ContainsValue(row->input.format))
            listed->AddValue(row->input.format);
    return listed;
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
    return InputFormatsOf(compressor, outputProperties->GetFormat());
}

int CAssetVideoCompressor::SetFormat(uint32_t format) {
    if (compressor == nullptr) return 0;
    // A begun compressor keeps its run: the track may already hold its
    // description, which another input would no longer match.
    if (begun) return format == inputProperties->GetFormat() ? 0 : RESULT_BAD_ORDER_ERROR;
    RObject<CValueList<uint32_t>> formats(InputFormatsOf(compressor, outputProperties->GetFormat()));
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
    // A second Begin (the caller's, then a transcoder's) keeps the run.
    if (begun) return 0;
    if ((result = compressor->Begin()) < 0) return result;
    begun = true;
    trackEnded = false;
    // The coded description (an H.264 encoder's avcC, known once it has
    // begun) goes into the very properties the container holds for the
    // track, so a container begun after this stores it.
    const CVideoProperties* coded = compressor->GetOutputProperties();
    if (coded == nullptr) return 0;
    RObject<CDecoderSpecificProperties> configuration(coded->GetExtension<CDecoderSpecificProperties>());
    if (configuration == nullptr) return 0;
    CAutoLock lock(this);
    outputProperties->SetFormat(coded->GetFormat());
    outputProperties->ClearExtensions();
    return outputProperties->AddExtension(configuration);
}

int CAssetVideoCompressor::End() {
    int result = 0;
    // Pictures the compressor still holds (an encoder's lookahead, frames on
    // its threads) would be lost behind the end marker of a stopped track.
    if (begun && !trackEnded) {
        do
            result = WriteSample(nullptr);
        while (result == 2);
    }
    CAssetVideoWriter::End();
    begun = false;
    trackEnded = false;
    const int ended = compressor != nullptr ? compressor->End() : 0;
    return result < 0 ? result : ended;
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
    trackEnded = true;
    result = writer->WriteVideoSample(trackIndex, nullptr);
    return result < 0 ? result : 0;
}

// --- compressing audio ---

namespace {

// The coded description as a container stores it: an MPEG-4 audio
// configuration becomes plain decoder bytes, which the container writes.
void Describe(CAudioProperties* target, const CAudioProperties* coded) {
    target->SetFormat(coded->GetFormat());
    if (coded->GetFramesPerPacket() > 0) target->SetFramesPerPacket(coded->GetFramesPerPacket());
    if (coded->GetBitRate() > 0) target->SetBitRate(coded->GetBitRate());
    RObject<CMpeg4AudioProperties> mpeg4(coded->GetExtension<CMpeg4AudioProperties>());
    RObject<CMpeg4AudioSpecificConfig> config(mpeg4 != nullptr ? mpeg4->GetAudioSpecificConfig() : nullptr);
    const auto* data = dynamic_cast<const CMpeg4AudioSpecificConfigData*>(config.ObjectPointer());
    RObject<CDecoderSpecificProperties> extension;
    if (data != nullptr && !data->GetBytes().empty()) {
        RObject<CByteArray> bytes(
            new CByteArray(data->GetBytes().data(), static_cast<int>(data->GetBytes().size())));
        extension = new CDecoderBufferProperties(bytes);
    } else {
        extension = coded->GetExtension<CDecoderSpecificProperties>();
    }
    target->ClearExtensions();
    if (extension != nullptr) target->AddExtension(extension);
}

// The presented frames of a trimmed PCM block as a block of their own (the
// block itself when nothing is trimmed, none when everything is);
// RESULT_UNEXPECTED when the bytes are shorter than the frames.
int PresentedPart(CAudioSample* sample, int bytesPerFrame, RObject<CAudioSample>& part) {
    int head = 0;
    int tail = 0;
    sample->GetCompositionTrim(head, tail);
    if (head == 0 && tail == 0) {
        part = AddReference(sample);
        return 0;
    }
    const int64_t kept = static_cast<int64_t>(sample->GetDuration()) - head - tail;
    if (kept <= 0) return 0;
    RObject<CLockedDataReference> view(sample->GetLockedDataReference());
    if (view == nullptr || view->GetData() == nullptr || bytesPerFrame <= 0) return RESULT_UNEXPECTED;
    const int64_t from = static_cast<int64_t>(head) * bytesPerFrame;
    const int64_t length = kept * bytesPerFrame;
    if (from + length > view->GetLength()) return RESULT_UNEXPECTED;
    RObject<CByteArray> bytes(new CByteArray(view->GetData() + from, static_cast<int>(length)));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    part = new CAudioSample(static_cast<int>(kept), 1);
    part->SetDataReference(reference);
    part->SetTime(sample->GetTime() + head);
    return 0;
}

} // namespace

CAssetAudioCompressor::CAssetAudioCompressor(const CAudioProperties* properties, uint32_t compressorId)
    : CAssetAudioWriter(properties) {
    RObject<CAudioCompressor> made;
    CreateAudioCompressor(made, compressorId);
    compressor = AddReference(made.ObjectPointer());
    if (compressor == nullptr) return;
    // Interleaved 16-bit little-endian at the output's rate and channels.
    const int channels = inputProperties->GetChannels();
    inputProperties->SetFormat(FourCharCode("sowt"));
    inputProperties->ClearExtensions();
    inputProperties->SetBitsPerSample(16);
    inputProperties->SetFramesPerPacket(1);
    inputProperties->SetBytesPerFrame(2 * channels);
    inputProperties->SetBytesPerPacket(2 * channels);
    int result = compressor->SetInputProperties(inputProperties);
    if (result >= 0) result = compressor->SetOutputFormat(outputProperties->GetFormat());
    const CAudioProperties* coded = result >= 0 ? compressor->GetOutputProperties() : nullptr;
    if (coded != nullptr) Describe(outputProperties, coded);
}

CAssetAudioCompressor::~CAssetAudioCompressor() {
    ReleaseReference(compressor);
}

CAudioCompressor* CAssetAudioCompressor::GetCompressor() {
    return AddReference(compressor);
}

CValueList<uint32_t>* CAssetAudioCompressor::GetFormats() {
    return compressor != nullptr ? compressor->GetInputFormats() : nullptr;
}

int CAssetAudioCompressor::SetFormat(uint32_t format) {
    if (compressor == nullptr) return 0;
    RObject<CValueList<uint32_t>> formats(compressor->GetInputFormats());
    if (formats == nullptr || !formats->ContainsValue(format)) return RESULT_NOT_SUPPORTED;
    if (format == inputProperties->GetFormat()) return 0;
    inputProperties->SetFormat(format);
    return compressor->SetInputProperties(inputProperties);
}

int CAssetAudioCompressor::Begin() {
    int result = CAssetAudioWriter::Begin();
    if (result < 0) return result;
    if (compressor == nullptr) return RESULT_NULL_POINTER;
    if ((result = compressor->Begin()) < 0) return result;
    const CAudioProperties* coded = compressor->GetOutputProperties();
    priming = coded != nullptr ? coded->GetDecodeDelay() : 0;
    framesIn = 0;
    framesOut = 0;
    draining = false;
    ended = false;
    return 0;
}

int CAssetAudioCompressor::End() {
    int result = 0;
    if (compressor != nullptr && !ended) {
        do
            result = WriteSample(nullptr);
        while (result == 2);
    }
    CAssetAudioWriter::End();
    const int closed = compressor != nullptr ? compressor->End() : 0;
    return result < 0 ? result : closed;
}

int CAssetAudioCompressor::WriteCoded(CAudioSample* coded) {
    // Encoder frames before the first input frame and, once the input has
    // ended, past its last frame are trimmed from the presentation.
    const int duration = coded->GetDuration();
    const int64_t start = framesOut;
    framesOut += duration;
    const int64_t head = std::clamp<int64_t>(priming - start, 0, duration);
    const int64_t tail =
        draining ? std::clamp<int64_t>(start + duration - (priming + framesIn), 0, duration) : 0;
    if (head > 0)
        coded->SetCompositionTrim(static_cast<int>(head), 0);
    else if (tail > 0)
        coded->SetCompositionTrim(0, static_cast<int>(tail));
    RObject<CContainerWriter> writer(GetContainerWriter());
    if (writer == nullptr) return RESULT_NULL_POINTER;
    {
        CAutoLock lock(this);
        bytesWritten += LengthOf(coded);
    }
    const int result = writer->WriteAudioSample(trackIndex, coded);
    return result < 0 ? result : 0;
}

int CAssetAudioCompressor::WriteSample(CAudioSample* sample) {
    if (compressor == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if (sample == nullptr) {
        if (ended) return 0;
        if (!draining) {
            // The encoder completes its last frame and hands out what it holds.
            draining = true;
            if ((result = compressor->WriteSample(nullptr)) < 0) return result;
        }
        CAudioSample* coded = nullptr;
        result = compressor->ReadSample(coded);
        RObject<CAudioSample> held(coded);
        if (result < 0) return result;
        if (held != nullptr) {
            result = WriteCoded(held);
            return result < 0 ? result : 2;
        }
        RObject<CContainerWriter> writer(GetContainerWriter());
        if (writer == nullptr) return RESULT_NULL_POINTER;
        ended = true;
        result = writer->WriteAudioSample(trackIndex, nullptr);
        return result < 0 ? result : 0;
    }
    if (draining) return RESULT_BAD_ORDER_ERROR;
    RObject<CAudioSample> input;
    if ((result = PresentedPart(sample, inputProperties->GetBytesPerFrame(), input)) < 0) return result;
    if (input == nullptr) return 0;
    if ((result = compressor->WriteSample(input)) < 0) return result;
    framesIn += input->GetDuration();
    for (;;) {
        CAudioSample* coded = nullptr;
        result = compressor->ReadSample(coded);
        RObject<CAudioSample> held(coded);
        if (result < 0) return result;
        if (held == nullptr) return 0;
        if ((result = WriteCoded(held)) < 0) return result;
    }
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
