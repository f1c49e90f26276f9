#include "Media/Filter/AudioDecompressors/CFramedAudioDecompressor.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "RObject.h"
#include "audiocodecs/acCodec.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

const bool mp3Registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CMp3Decompressor>(ComponentKind::AudioDecompressor);
const bool ac3Registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CAc3Decompressor>(ComponentKind::AudioDecompressor);
const bool smpteRegistered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CSmpte331Decompressor>(ComponentKind::AudioDecompressor);

} // namespace

CFramedAudioDecompressor::CFramedAudioDecompressor()
    : decoded(new CGenericQueue<CAudioSample>(DecodedCapacity)), pool(new CAudioSamplePool()) {}

CFramedAudioDecompressor::~CFramedAudioDecompressor() {
    acDecoderClose(decoder);
    ReleaseReference(decoded);
    ReleaseReference(pool);
}

CValueList<unsigned int>* CFramedAudioDecompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("sowt")});
}

int CFramedAudioDecompressor::CoreEnd() {
    return RESULT_OK;
}

void CFramedAudioDecompressor::Flush() {
    CAudioDecompressor::Flush();
    decoded->Clear();
    acDecoderReset(decoder);
}

int CFramedAudioDecompressor::DecodeFrames(CAudioSample* input, int framesPerSample,
                                           int missingBufferResult) {
    if (decoder == nullptr || outputProperties == nullptr) return RESULT_UNEXPECTED;
    const int channels = outputProperties->GetChannels();
    CLockedDataReference* locked = input->GetLockedDataReference();
    if (locked == nullptr) return RESULT_OUT_OF_MEMORY;
    const uint8_t* data = locked->GetData();
    const int length = data != nullptr ? locked->GetLength() : 0;
    int64_t time = input->GetTime();
    const int hint = input->GetHint();
    int result = RESULT_OK;
    for (int at = 0; at < length;) {
        CAudioSample* sample = nullptr;
        result = GetAudioSampleFromPool(pool, framesPerSample, 1, channels, FourCharCode("sowt"), sample);
        if (result < 0) break;
        if (!HasMemoryReference(sample)) {
            sample->Release();
            result = missingBufferResult;
            break;
        }
        CLockedDataReference* target = sample->GetLockedDataReference();
        int consumed = 0;
        acFrameInfo info;
        const int status = target != nullptr && target->GetData() != nullptr
                               ? acDecodeFrame(decoder, data + at, length - at, consumed, false,
                                               target->GetData(), target->GetLength(), info)
                               : -1;
        // The decoder's channels must be the ones announced.
        const bool usable = status == 0 && info.channels == channels && info.frames > 0;
        if (usable) target->SetLength(info.frames * channels * 2);
        ReleaseReference(target);
        if (!usable) {
            sample->Release();
            break;
        }
        sample->SetPackets(info.frames);
        sample->SetFrames(1);
        sample->SetTime(time);
        sample->SetHint(hint);
        result = decoded->Enqueue(sample);
        sample->Release();
        if (result < 0) break;
        time += info.frames;
        at += consumed;
    }
    locked->Release();
    return result;
}

int CFramedAudioDecompressor::Decompress(CAudioSample* input, CAudioSample*& output, int& status) {
    ReleaseReference(output);
    output = nullptr;
    status = 0;
    if (input != nullptr) {
        int result = CheckInput(input);
        if (result < 0) return result;
        CLockedDataReference* locked = input->GetLockedDataReference();
        const bool empty = locked == nullptr || locked->GetLength() == 0 || locked->GetData() == nullptr;
        ReleaseReference(locked);
        if (empty && input->GetDuration() > 0) {
            // No bytes: silence of the sample's duration, handed out at once.
            result = GetSilentOutputSample(input->GetDuration(), output);
            if (result >= 0) result = CopySampleMetadata(output, input);
            if (result < 0) {
                ReleaseReference(output);
                output = nullptr;
            }
            return result;
        }
        result = DecodeFrames(input, FramesPerSample(), MissingBufferResult());
        if (result < 0) return result;
    }
    output = decoded->Dequeue();
    if (output != nullptr && decoded->GetCount() > 0) status = StatusMore;
    return RESULT_OK;
}

// --- MP3

CValueList<unsigned int>* CMp3Decompressor::GetInputFormats() const {
    return ListOf({FourCharCode(".mp3")});
}

int CMp3Decompressor::CoreBegin() {
    acDecoderClose(decoder);
    decoder = acDecoderOpen(acCodec::MpegLayer3, nullptr, 0);
    decoded->Clear();
    return decoder != nullptr ? RESULT_OK : RESULT_ERROR;
}

int CMp3Decompressor::CheckInput(CAudioSample*) {
    return RESULT_OK;
}

// --- AC-3

CValueList<unsigned int>* CAc3Decompressor::GetInputFormats() const {
    return ListOf({FourCharCode("ac-3")});
}

int CAc3Decompressor::LabelsOf(int acmod, bool lfe, int labels[6]) {
    static const int table[8][6] = {{1, 2},    {3},          {1, 2},       {1, 3, 2},
                                    {1, 2, 9}, {1, 3, 2, 9}, {1, 2, 5, 6}, {1, 3, 2, 5, 6}};
    static const int counts[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    const int mode = acmod & 7;
    int n = counts[mode];
    for (int i = 0; i < n; ++i)
        labels[i] = table[mode][i];
    if (lfe) labels[n++] = 4;
    return n;
}

int CAc3Decompressor::StreamLabels(int labels[6]) const {
    RObject<CMpeg4Ac3Properties> extension(
        inputProperties != nullptr ? inputProperties->GetExtension<CMpeg4Ac3Properties>() : nullptr);
    RObject<CMpeg4Ac3SpecificBox> box(extension != nullptr ? extension->GetAc3SpecificBox() : nullptr);
    if (box == nullptr) return RESULT_UNEXPECTED;
    return LabelsOf(box->acmod, box->lfeon != 0, labels);
}

int CAc3Decompressor::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    int result = CFramedAudioDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    int labels[6];
    const int count = StreamLabels(labels);
    if (count < 0) return count;
    result = out->SetChannels(count);
    for (int i = 0; result >= 0 && i < count; ++i)
        result = out->SetChannelLabel(i, labels[i]);
    return result < 0 ? result : RESULT_OK;
}

int CAc3Decompressor::CoreBegin() {
    acDecoderClose(decoder);
    decoder = nullptr;
    decoded->Clear();
    int labels[6];
    const int count = StreamLabels(labels);
    if (count < 0) return count;
    decoder = acDecoderOpen(acCodec::Ac3, nullptr, 0);
    if (decoder == nullptr) return RESULT_ERROR;
    // The output keeps the stream's own channel order.
    acDecoderSetChannelOrder(decoder, labels, count);
    return RESULT_OK;
}

int CAc3Decompressor::CheckInput(CAudioSample* input) {
    return HasMemoryReference(input) ? RESULT_OK : RESULT_NULL_POINTER;
}

// --- SMPTE 331M

CSmpte331Decompressor::CSmpte331Decompressor() : pool(new CAudioSamplePool()) {}

CSmpte331Decompressor::~CSmpte331Decompressor() {
    ReleaseReference(pool);
}

CValueList<unsigned int>* CSmpte331Decompressor::GetInputFormats() const {
    return ListOf({FourCharCode("331m")});
}

CValueList<unsigned int>* CSmpte331Decompressor::GetOutputFormats() const {
    return ListOf({FourCharCode("23ni")});
}

int CSmpte331Decompressor::Decompress(CAudioSample* input, CAudioSample*& output, int& status) {
    ReleaseReference(output);
    output = nullptr;
    status = 0;
    if (input == nullptr) return 1;
    if (outputProperties == nullptr) return RESULT_UNEXPECTED;
    CLockedDataReference* locked = input->GetLockedDataReference();
    const uint8_t* data = locked != nullptr ? locked->GetData() : nullptr;
    const int length = data != nullptr ? locked->GetLength() : 0;
    const int duration = input->GetDuration();
    const int count = length >= 3 ? (data[1] | data[2] << 8) : 0;
    if (count != duration)
        Console::SystemLog(1, "CSmpte331Decompressor::Decompress() Sample count %d != %d duration.\n", count,
                           duration);
    const int channels = outputProperties->GetChannels();
    CAudioSample* sample = nullptr;
    int result = channels >= 1 && channels <= 8
                     ? GetAudioSampleFromPool(pool, duration, 1, channels, FourCharCode("23ni"), sample)
                     : RESULT_FORMAT_ERROR;
    CLockedDataReference* target = result >= 0 ? sample->GetLockedDataReference() : nullptr;
    if (result >= 0 && (target == nullptr || (duration > 0 && target->GetData() == nullptr)))
        result = RESULT_OUT_OF_MEMORY;
    if (result >= 0) {
        uint8_t* out = target->GetData();
        if (target->GetLength() > 0) std::memset(out, 0, size_t(target->GetLength()));
        // Only frames both the element and the sample hold, and only bytes that are there.
        const int64_t available = length > 4 ? (int64_t(length) - 4) / 32 : 0;
        const int frames = int(std::min<int64_t>({int64_t(count), int64_t(duration), available}));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                uint32_t word;
                std::memcpy(&word, data + 4 + size_t(i) * 32 + size_t(c) * 4, 4);
                const uint32_t value = (word << 4) & 0xFFFFFF00u;
                std::memcpy(out + (size_t(i) * channels + c) * 4, &value, 4);
            }
        sample->SetTime(input->GetTime());
        sample->SetHint(input->GetHint());
    }
    ReleaseReference(target);
    ReleaseReference(locked);
    if (result < 0) {
        ReleaseReference(sample);
        return result;
    }
    output = sample;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
