#include "Media/Filter/AudioCompressors/CAacCompressor.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "audiocodecs/acCodec.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

const bool aacRegistered =
    ComponentCatalogue::AddClass<CAudioCompressor, CAacCompressor>(ComponentKind::AudioCompressor);
const bool coreAudioRegistered =
    ComponentCatalogue::AddClass<CAudioCompressor, CCoreAudioCompressor>(ComponentKind::AudioCompressor);

// Output properties of an AAC-LC stream: the format, the bit rate and the configuration.
int DescribeAac(CAudioProperties* out, int64_t bitRate) {
    int result = out->SetBitRate(bitRate);
    if (result < 0) return result;
    CMpeg4AudioSpecificConfigData* config = NewFilterObject<CMpeg4AudioSpecificConfigData>();
    if (config == nullptr) return RESULT_OUT_OF_MEMORY;
    const std::vector<uint8_t> bytes =
        CMpeg4AudioSpecificConfigData::Make(2, out->GetSampleRate(), out->GetChannels());
    result = config->Read(bytes.data(), int(bytes.size()));
    CMpeg4AudioProperties* extension = result >= 0 ? NewFilterObject<CMpeg4AudioProperties>(config) : nullptr;
    config->Release();
    if (result < 0) return result;
    if (extension == nullptr) return RESULT_OUT_OF_MEMORY;
    result = out->AddExtension(extension);
    extension->Release();
    return result;
}

} // namespace

CAacCompressor::~CAacCompressor() {
    acEncoderClose(encoder);
}

CValueList<unsigned int>* CAacCompressor::GetInputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

CValueList<unsigned int>* CAacCompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("mp4a")});
}

int64_t CAacCompressor::GetBitRate() const {
    int64_t bitRate = 160000;
    GetProperty(CodeBookProperty::AudioCompressor::BitRate, bitRate);
    return bitRate;
}

int CAacCompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int result = CAudioCompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    return DescribeAac(out, GetBitRate());
}

int CAacCompressor::InitializeCompressor() {
    acEncoderClose(encoder);
    encoder = nullptr;
    if (inputProperties == nullptr || outputProperties == nullptr) return RESULT_ERROR;
    encoder = acAacEncoderOpen(outputProperties->GetSampleRate(), outputProperties->GetChannels(),
                               outputProperties->GetBitRate());
    return encoder != nullptr ? RESULT_OK : RESULT_ERROR;
}

int CAacCompressor::CoreBegin() {
    const int result = InitializeCompressor();
    if (result < 0) return result;
    // The description says how many frames this encoder puts before the
    // first input frame, rather than the configuration's default.
    RObject<CMpeg4AudioProperties> mpeg4(outputProperties->GetExtension<CMpeg4AudioProperties>());
    RObject<CMpeg4AudioSpecificConfig> config(mpeg4 != nullptr ? mpeg4->GetAudioSpecificConfig() : nullptr);
    if (config != nullptr) config->SetDecodeDelay(acEncoderDelay(encoder));
    carried = 0;
    packetsQueued = 0;
    timed = false;
    try {
        carry.assign(size_t(FrameLength) * inputProperties->GetBytesPerFrame(), 0);
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

int CAacCompressor::CoreEnd() {
    acEncoderClose(encoder);
    encoder = nullptr;
    carried = 0;
    return RESULT_OK;
}

void CAacCompressor::Flush() {
    CAudioCompressor::Flush();
    carried = 0;
    packetsQueued = 0;
    timed = false;
    if (encoder != nullptr) InitializeCompressor();
}

int CAacCompressor::GetCarriedFrames() const {
    const int bytesPerFrame = inputProperties != nullptr ? inputProperties->GetBytesPerFrame() : 0;
    return bytesPerFrame > 0 ? carried / bytesPerFrame : 0;
}

int CAacCompressor::EncodeFrame(const int16_t* frame) {
    const int room = 2048 * inputProperties->GetBytesPerFrame();
    for (;;) {
        CAudioSample* out = nullptr;
        int result = GetOutputSample(1, FrameLength, room, out);
        if (result < 0) return result;
        CLockedDataReference* target = out->GetLockedDataReference();
        int bytes = 0;
        const int status = target != nullptr && target->GetData() != nullptr
                               ? acEncodeFrame(encoder, frame, target->GetData(), target->GetLength(), bytes)
                               : -1;
        if (status == 0) target->SetLength(bytes);
        ReleaseReference(target);
        if (status != 0) {
            out->Release();
            if (status < 0 && !TimesOutput())
                Console::SystemLog(
                    1,
                    "CCoreAudioCompressor::Compress: AudioConverterFillComplexBuffer returned 0x%08lx "
                    "('%s')\n",
                    static_cast<unsigned long>(uint32_t(status)), "????");
            return status < 0 ? RESULT_ERROR : RESULT_OK;
        }
        DequeueSampleMetadata(out);
        out->SetPackets(1);
        out->SetFrames(FrameLength);
        if (TimesOutput()) {
            // Packets follow each other from the first input's time on.
            out->SetTime(firstTime + packetsQueued * FrameLength);
        } else {
            out->SetTime(0);
        }
        out->SetTrim(0);
        ++packetsQueued;
        result = EnqueueOutputSample(out);
        out->Release();
        if (result < 0) return result;
        // One frame in gives at most one packet; only the end of stream drains more.
        if (frame != nullptr) return RESULT_OK;
    }
}

int CAacCompressor::FinishEncoder() {
    return encoder != nullptr ? EncodeFrame(nullptr) : RESULT_OK;
}

int CAacCompressor::CoreWriteSample(CAudioSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (encoder == nullptr || inputProperties == nullptr) return RESULT_UNEXPECTED;
    const int bytesPerFrame = inputProperties->GetBytesPerFrame();
    const int frameBytes = FrameLength * bytesPerFrame;
    if (!timed) {
        firstTime = sample->GetTime();
        timed = true;
    }
    int result = EnqueueSampleMetadata(sample);
    if (result < 0) return result;
    CLockedDataReference* locked = sample->GetLockedDataReference();
    if (locked == nullptr) return RESULT_OUT_OF_MEMORY;
    const uint8_t* data = locked->GetData();
    const int64_t wanted = int64_t(sample->GetDuration()) * bytesPerFrame;
    const int length = data != nullptr ? int(std::min<int64_t>(locked->GetLength(), wanted)) : 0;
    int at = 0;
    if (carried > 0) {
        // Top the carry up first: it holds the start of the next frame.
        const int take = std::min(frameBytes - carried, length);
        std::memcpy(carry.data() + carried, data, size_t(take));
        carried += take;
        at = take;
        if (carried == frameBytes) {
            result = EncodeFrame(reinterpret_cast<const int16_t*>(carry.data()));
            carried = 0;
        }
    }
    for (; result >= 0 && length - at >= frameBytes; at += frameBytes) {
        // The frame is copied out so the encoder reads aligned values.
        std::memcpy(carry.data(), data + at, size_t(frameBytes));
        result = EncodeFrame(reinterpret_cast<const int16_t*>(carry.data()));
    }
    if (result >= 0 && at < length) {
        std::memcpy(carry.data(), data + at, size_t(length - at));
        carried = length - at;
    }
    locked->Release();
    return result < 0 ? result : RESULT_OK;
}

void CAacCompressor::Drain() {
    if (encoder == nullptr || inputProperties == nullptr) return;
    const int frames = GetCarriedFrames();
    if (frames >= 1 && frames < FrameLength) {
        // The last frame is completed with silence.
        CAudioSample* silent = nullptr;
        if (GetSilentInputSample(FrameLength - frames, silent) >= 0 && silent != nullptr) {
            CoreWriteSample(silent);
            silent->Release();
        }
    }
    // The encoder holds frames back; they come out at the end.
    FinishEncoder();
}

// --- the system's audio converter

int64_t CCoreAudioCompressor::GetBitRate() const {
    int32_t bitRate = 192000;
    GetProperty(CodeBookProperty::AudioCompressor::BitRate, bitRate);
    return bitRate;
}

int CCoreAudioCompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int result = CAudioCompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    // Profile 5 (HE-AAC) has no encoder here: the stream is AAC-LC at the input rate.
    int32_t profile = 2;
    GetProperty(CodeBookProperty::CoreAudioAACProfile, profile);
    return DescribeAac(out, GetBitRate());
}

int CCoreAudioCompressor::CoreBegin() {
    if (inputProperties == nullptr || outputProperties == nullptr ||
        inputProperties->GetFormat() != FourCharCode("sowt") ||
        outputProperties->GetFormat() != FourCharCode("mp4a"))
        return RESULT_ERROR;
    const int result = CAacCompressor::CoreBegin();
    return result == RESULT_ERROR ? RESULT_FORMAT_ERROR : result;
}

} // namespace Orvelle::Kiv
