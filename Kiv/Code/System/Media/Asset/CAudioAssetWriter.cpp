#include "Media/Asset/CAudioAssetWriter.h"

#include "CByteArray.h"
#include "Media/Asset/CAssetReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <deque>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Lpcm = FourCharCode("lpcm");

bool IsPcm(const CAudioProperties* properties) {
    return AudioFormat::GetCanonicalFormat(properties->GetFormat()) == Lpcm;
}

template <typename T> int EndAndDrop(T*& filter) {
    if (filter == nullptr) return 0;
    const int result = filter->End();
    filter->Release();
    filter = nullptr;
    return result;
}

// The description a container stores for a coded track: its configuration
// as plain decoder bytes, where an AAC compressor gives an MPEG-4 audio
// extension (which the container does not read).
CAudioProperties* StoredDescription(const CAudioProperties* coded) {
    RObject<CMpeg4AudioProperties> mpeg4(coded->GetExtension<CMpeg4AudioProperties>());
    RObject<CMpeg4AudioSpecificConfig> config(mpeg4 != nullptr ? mpeg4->GetAudioSpecificConfig() : nullptr);
    const auto* data = dynamic_cast<const CMpeg4AudioSpecificConfigData*>(config.ObjectPointer());
    if (data == nullptr || data->GetBytes().empty()) return new CAudioProperties(coded);
    auto* stored = new CAudioProperties();
    stored->SetFormat(coded->GetFormat());
    stored->SetSampleRate(coded->GetSampleRate());
    stored->SetChannels(coded->GetChannels());
    stored->SetFramesPerPacket(coded->GetFramesPerPacket());
    stored->SetBitRate(coded->GetBitRate());
    RObject<CByteArray> bytes(
        new CByteArray(data->GetBytes().data(), static_cast<int>(data->GetBytes().size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes));
    stored->AddExtension(extension);
    return stored;
}

} // namespace

CAudioAssetWriter::CAudioAssetWriter(CContainerWriter* container, int trackIndex, CAssetCodecs* inventory,
                                     CAudioProperties* source, CAudioProperties* output)
    : CObject(TypeId), container(AddReference(container)), trackIndex(trackIndex),
      codecInventory(AddReference(inventory)), sourceProperties(AddReference(source)),
      outputProperties(AddReference(output)) {}

CAudioAssetWriter::~CAudioAssetWriter() {
    EndAndDrop(converter);
    EndAndDrop(compressor);
    ReleaseReference(outputProperties);
    ReleaseReference(sourceProperties);
    ReleaseReference(codecInventory);
    ReleaseReference(container);
}

int CAudioAssetWriter::Begin() {
    if (codecInventory == nullptr || sourceProperties == nullptr || outputProperties == nullptr)
        return RESULT_NULL_POINTER;
    EndAndDrop(compressor);
    EndAndDrop(converter);
    framesWritten = 0;
    priming = 0;
    framesCoded = 0;
    draining = false;
    const bool sourcePcm = IsPcm(sourceProperties);
    const bool outputPcm = IsPcm(outputProperties);
    if (passThru) {
        if (AudioFormat::GetCanonicalFormat(sourceProperties->GetFormat()) !=
            AudioFormat::GetCanonicalFormat(outputProperties->GetFormat()))
            return RESULT_UNEXPECTED;
    } else if (!sourcePcm) {
        // Only PCM can be converted or compressed.
        return RESULT_UNEXPECTED;
    }
    if (sourcePcm && outputPcm && sourceProperties->GetFormat() != outputProperties->GetFormat()) {
        converter = new CAudioFormatConverter();
        int result = converter->SetInputProperties(sourceProperties);
        if (result >= 0) result = converter->SetOutputFormat(outputProperties->GetFormat());
        if (result >= 0) result = converter->Begin();
        if (result < 0) return result;
    }
    if (passThru || outputPcm) return 0;
    int result = codecInventory->GetAudioCompressorForProperties(outputProperties, compressor);
    if (result < 0) return result;
    if (compressor == nullptr) return RESULT_NOT_SUPPORTED;
    result = compressor->SetInputProperties(sourceProperties);
    if (result >= 0) result = compressor->SetOutputFormat(outputProperties->GetFormat());
    if (result >= 0) result = compressor->Begin();
    if (result < 0) return result;
    // The coded description (its decoder configuration) is what the track stores.
    const CAudioProperties* coded = compressor->GetOutputProperties();
    if (coded != nullptr) {
        priming = std::max<int64_t>(coded->GetDecodeDelay(), 0);
        ReleaseReference(outputProperties);
        outputProperties = StoredDescription(coded);
    }
    return 0;
}

int CAudioAssetWriter::write(CAudioSample* sample) {
    if (container == nullptr) return RESULT_NULL_POINTER;
    const int result = container->WriteAudioSample(trackIndex, sample);
    return result < 0 ? result : 2;
}

int CAudioAssetWriter::writeCoded(CAudioSample* coded) {
    const int duration = coded->GetDuration();
    const int64_t start = framesCoded;
    framesCoded += duration;
    const int64_t head = std::clamp<int64_t>(priming - start, 0, duration);
    const int64_t tail =
        draining ? std::clamp<int64_t>(start + duration - (priming + framesWritten), 0, duration) : 0;
    if (head > 0 || tail > 0)
        coded->SetCompositionTrim(static_cast<int>(head), static_cast<int>(std::min(tail, duration - head)));
    return write(coded);
}

int CAudioAssetWriter::AddSamples(const unsigned char* bytes, int length, int packets) {
    if (bytes == nullptr || sourceProperties == nullptr || outputProperties == nullptr)
        return RESULT_NULL_POINTER;
    if (length < 1 || packets < 1) return RESULT_UNEXPECTED;
    if (passThru && !IsPcm(outputProperties)) return RESULT_UNEXPECTED;
    // The bytes must be exactly the packets, or the converters would read past them.
    const int bytesPerPacket = sourceProperties->GetBytesPerPacket();
    if (bytesPerPacket > 0 && int64_t{packets} * bytesPerPacket != length) return RESULT_UNEXPECTED;
    RObject<CByteArray> copy(new CByteArray(bytes, length));
    RObject<CBufferDataReference> reference(new CBufferDataReference(copy));
    RObject<CAudioSample> sample(new CAudioSample(packets, 1));
    sample->SetDataReference(reference);
    sample->SetTime(framesWritten);
    framesWritten += packets;
    if (converter != nullptr) {
        CAudioSample* converted = nullptr;
        const int result = converter->Convert(sample, converted);
        RObject<CAudioSample> held(converted);
        if (result < 0) return result;
        if (converted == nullptr) return RESULT_NULL_POINTER;
        if (converted->GetDuration() != sample->GetDuration()) return RESULT_UNEXPECTED;
        converted->SetTime(sample->GetTime());
        sample = held;
    }
    if (compressor == nullptr) return write(sample);
    int result = compressor->WriteSample(sample);
    if (result < 0) return result;
    for (;;) {
        CAudioSample* coded = nullptr;
        result = compressor->ReadSample(coded);
        RObject<CAudioSample> held(coded);
        if (result < 0) return result;
        if (coded == nullptr) return 2;
        result = writeCoded(coded);
        if (result < 0) return result;
    }
}

int CAudioAssetWriter::AddSample(CAudioAssetSample* sample) {
    if (sample == nullptr || outputProperties == nullptr) return RESULT_NULL_POINTER;
    CAudioSample* raw = nullptr;
    sample->GetAudioSample(raw);
    RObject<CAudioSample> audio(raw);
    if (audio == nullptr) return RESULT_NULL_POINTER;
    if (passThru) {
        if (sample->GetFormat() != outputProperties->GetFormat()) return RESULT_FORMAT_ERROR;
        return write(audio);
    }
    RObject<CLockedDataReference> locked(audio->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_NULL_POINTER;
    return AddSamples(locked->GetData(), static_cast<int>(locked->GetLength()), sample->GetPackets());
}

int CAudioAssetWriter::End() {
    int failure = 0;
    if (compressor != nullptr) {
        // What the compressor still holds goes out before the end.
        draining = true;
        int result = compressor->WriteSample(nullptr);
        for (int guard = 0; result >= 0 && guard < 1000000; guard++) {
            CAudioSample* coded = nullptr;
            result = compressor->ReadSample(coded);
            RObject<CAudioSample> held(coded);
            if (result < 0 || coded == nullptr) break;
            result = writeCoded(coded);
        }
        if (result < 0) failure = result;
    }
    const int marked =
        container != nullptr ? container->WriteAudioSample(trackIndex, nullptr) : RESULT_NULL_POINTER;
    if (marked < 0 && failure == 0) failure = marked;
    const int ended = EndAndDrop(compressor);
    if (ended < 0 && failure == 0) failure = ended;
    return failure < 0 ? failure : 0;
}

bool CAudioAssetWriter::IsReady(int index) {
    return container != nullptr && container->IsAudioReady(index);
}

int CAudioAssetWriter::GetProperties(CAudioProperties*& out) const {
    out = AddReference(outputProperties);
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAudioAssetWriter::GetSourceProperties(CAudioProperties*& out) const {
    out = AddReference(sourceProperties);
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAudioAssetWriter::SetSourceProperties(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_NULL_POINTER;
    AddReference(properties);
    ReleaseReference(sourceProperties);
    sourceProperties = properties;
    return 0;
}

CContainerWriter* CAudioAssetWriter::GetContainerWriter() const {
    return AddReference(container);
}

} // namespace Orvelle::Kiv
