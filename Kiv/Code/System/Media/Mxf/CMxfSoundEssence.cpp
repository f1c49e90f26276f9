#include "Media/Mxf/CMxfSoundEssence.h"

#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/Audio/CAudioReader.h"
#include "Media/Audio/CAudioWriter.h"
#include "Media/Audio/PcmLayout.h"
#include "Media/CAudioProperties.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kSowt = FourCharCode("sowt");
constexpr uint32_t kTwos = FourCharCode("twos");
constexpr uint32_t k42ni = FourCharCode("42ni");
constexpr uint32_t kIn24 = FourCharCode("in24");
constexpr uint32_t k331m = FourCharCode("331m");
constexpr uint32_t kAlaw = FourCharCode("alaw");
constexpr uint32_t kAdts = FourCharCode("ADTS");
constexpr uint32_t kMp4a = FourCharCode("mp4a");

// Every step stops at the first failure; Done keeps the first one.
struct Steps {
    int result = RESULT_OK;
    Steps& operator<<(int r) {
        if (result >= 0 && r < 0) result = r;
        return *this;
    }
};

} // namespace

CMxfSoundSample::CMxfSoundSample(uint32_t format, int channels, MxfRational rate, int length,
                                 CByteArray* buffer)
    : CMxfSample(length, buffer), audioFormat(format), channelCount(channels), sampleRate(rate) {}

CMxfSoundEssence::CMxfSoundEssence(const MxfUL& value) : coding(value) {}

int CMxfSoundEssence::SetSampleRate(MxfRational rate) {
    sampleRate = rate;
    return RESULT_OK;
}

int CMxfSoundEssence::SetCoding(const MxfUL& value) {
    coding = value;
    if (ANY_UNCOMPRESSED_SOUND_CODING.Matches(value) || ANY_338M_COMPRESSED_AUDIO.Matches(value))
        return RESULT_OK;
    return RESULT_NOT_SUPPORTED;
}

int CMxfSoundEssence::SetDescriptor(CMxfFileDescriptor* d) {
    if (d == nullptr) return RESULT_ARGUMENT_NULL;
    const bool wave =
        d->IsType(CMxfAes3AudioEssenceDescriptor::kType) || d->IsType(CMxfWaveAudioEssenceDescriptor::kType);
    const bool mpeg = !wave && d->IsType(CMxfMpegAudioEssenceDescriptor::kType);
    if (!wave && !mpeg && !d->IsType(CMxfGenericSoundEssenceDescriptor::kType)) {
        char text[48];
        Console::SystemLog(1, "CMxfSoundEssence::SetDescriptor: unsupported essence descriptor %s\n",
                           d->GetKey().ToString(text, sizeof text));
        return RESULT_NOT_SUPPORTED;
    }
    auto* sound = static_cast<CMxfGenericSoundEssenceDescriptor*>(d);
    Steps steps;
    steps << sound->GetAudioSampleRate(audioSampleRate) << sound->GetQuantizationBits(bitsPerSample)
          << sound->GetChannelCount(channelCount) << sound->GetSoundEssenceCoding(coding);
    if (steps.result < 0) return steps.result;
    if (wave) {
        auto* waveDescriptor = static_cast<CMxfWaveAudioEssenceDescriptor*>(d);
        steps << waveDescriptor->GetBlockAlign(blockAlign);
        if (steps.result < 0) return steps.result;
        // Without whole bytes per sample, or without a block align, there is nothing to check against.
        const uint32_t bytes = bitsPerSample / 8;
        if (bytes > 0 && blockAlign > 0 && channelCount != blockAlign / bytes) {
            Console::SystemLog(
                2, "CMxfSoundEssence::SetDescriptor: number of channels doesn't match block_align");
            channelCount = blockAlign / bytes;
        }
        steps << waveDescriptor->GetAverageBytesPerSecond(averageBytesPerSecond);
    } else if (mpeg) {
        steps << static_cast<CMxfMpegAudioEssenceDescriptor*>(d)->GetBitRate(mpegBitRate);
    }
    if (steps.result < 0) return steps.result;
    return CMxfEssence::SetDescriptor(d);
}

uint32_t CMxfSoundEssence::GetAudioFormat() {
    if (bitsPerSample == 16) return kSowt;
    if (bitsPerSample == 24) return k42ni;
    return 0;
}

int CMxfSoundEssence::SetAudioFormat(uint32_t format) {
    if (format == kTwos || format == kSowt) {
        bitsPerSample = 16;
        return RESULT_OK;
    }
    if (format == k331m || format == k42ni || format == kIn24) {
        bitsPerSample = 24;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

uint32_t CMxfSoundEssence::GetBitsPerSample() {
    return bitsPerSample;
}

int CMxfSoundEssence::SetBitsPerSample(uint32_t bits) {
    if (bits != 16 && bits != 24) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bitsPerSample = bits;
    return RESULT_OK;
}

MxfRational CMxfSoundEssence::GetAudioSampleRate() {
    return audioSampleRate;
}

int CMxfSoundEssence::SetAudioSampleRate(MxfRational rate) {
    audioSampleRate = rate;
    return RESULT_OK;
}

uint32_t CMxfSoundEssence::GetChannelCount() {
    return channelCount;
}

int CMxfSoundEssence::SetChannelCount(uint32_t count) {
    if (count > 16) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelCount = count;
    return RESULT_OK;
}

uint32_t CMxfSoundEssence::GetChannelIndex() {
    return channelIndex;
}

int CMxfSoundEssence::SetChannelIndex(uint32_t index) {
    if (index > 16) return RESULT_ARGUMENT_OUT_OF_RANGE;
    channelIndex = index;
    return RESULT_OK;
}

uint32_t CMxfSoundEssence::GetBitRate() {
    if (averageBytesPerSecond != 0) return averageBytesPerSecond * 8;
    // A rate without a denominator has no bit rate.
    if (audioSampleRate.denominator == 0) return 0;
    return channelCount * bitsPerSample * static_cast<uint32_t>(audioSampleRate.numerator) /
           static_cast<uint32_t>(audioSampleRate.denominator);
}

int CMxfSoundEssence::SetBitRate(uint32_t) {
    return RESULT_OK;
}

int CMxfSoundEssence::SetImageEditRate(MxfRational rate) {
    imageEditRate = rate;
    return RESULT_OK;
}

uint16_t CMxfSoundEssence::ComputeBlockAlign() const {
    return static_cast<uint16_t>(static_cast<uint16_t>(channelCount * bitsPerSample) / 8);
}

uint32_t CMxfSoundEssence::ComputeAverageBytesPerSecond() const {
    const uint32_t divisor = static_cast<uint32_t>(audioSampleRate.denominator) * 8;
    if (divisor == 0) return 0;
    return channelCount * bitsPerSample * static_cast<uint32_t>(audioSampleRate.numerator) / divisor;
}

int CMxfSoundEssence::EncodePcm(CMxfSoundSample* sample, CMxfElement* element, bool littleEndian) {
    if (sample == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> input(sample->GetBuffer());
    const int channels = static_cast<int>(GetChannelCount());
    uint32_t format = sample->GetAudioFormat();
    if (littleEndian) {
        if (format == kIn24) format = k42ni;
        if (format == kTwos) format = kSowt;
    } else {
        if (format == k42ni) format = kIn24;
        if (format == kSowt) format = kTwos;
    }
    const int bytesPerSample = CAudioProperties::GetBytesPerSample(format);
    const bool asTheyAre = format == sample->GetAudioFormat() && sample->GetChannelCount() == channels &&
                           channelIndex == 0 && bytesPerSample > 0;
    // Samples already in the element's coding and channel layout are taken as
    // they are; a plain layout's whole frames are counted as its reader would
    // count them, without making one.
    const int given = sample->GetLength();
    const int plainSize = asTheyAre ? PcmSampleSizeOf(PcmLayoutOf(format)) : 0;
    RObject<CAudioReader> reader;
    int frames = 0;
    if (plainSize > 0) {
        if (input == nullptr || channels < 1 || given < 0 || given > input->GetLength())
            return RESULT_NOT_SUPPORTED;
        frames = given / (channels * plainSize);
    } else {
        reader = CAudioReader::GetReader(sample->GetAudioFormat(), sample->GetChannelCount(), input, given);
        if (reader == nullptr) return RESULT_NOT_SUPPORTED;
        frames = reader->GetSamples();
    }
    if (asTheyAre) {
        const int64_t length = int64_t{frames} * channels * bytesPerSample;
        if (length > input->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
        // The element shows the sample's bytes: neither changes them.
        if (length == input->GetLength()) {
            element->SetBuffer(input);
            return RESULT_OK;
        }
        CByteArray* shown = nullptr;
        const int got = input->GetData(0, static_cast<int>(length), &shown);
        RObject<CByteArray> window(shown);
        if (got < 0) return got;
        element->SetBuffer(window);
        return RESULT_OK;
    }
    RObject<CAudioWriter> writer(CAudioWriter::GetWriter(format, channels, frames));
    if (writer == nullptr) return RESULT_NOT_SUPPORTED;
    int result = reader->Skip(static_cast<int>(channelIndex));
    if (result < 0) return result;
    const int rest = sample->GetChannelCount() - channels;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            int v = 0;
            result = reader->ReadInt32(v);
            if (result < 0) return result;
            result = writer->WriteInt32(v);
            if (result < 0) return result;
        }
        if (rest > 0) {
            result = reader->Skip(rest);
            // The last frame may end the buffer before the skipped channels of a partial frame.
            if (result < 0 && f + 1 < frames) return result;
        }
    }
    RObject<CByteArray> output(writer->GetBuffer());
    element->SetBuffer(output);
    return RESULT_OK;
}

// ---- D-10 AES3

const int CMxfD10Aes3SoundEssence::SampleSequence[5] = {1602, 1601, 1602, 1601, 1602};
const unsigned char CMxfD10Aes3SoundEssence::ChannelValidFlags[17] = {
    0x00, 0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

CMxfD10Aes3SoundEssence::CMxfD10Aes3SoundEssence()
    : CMxfSoundEssence(UNCOMPRESSED_SOUND_CODING_UNDEFINED_SOURCE) {}

uint32_t CMxfD10Aes3SoundEssence::GetAudioFormat() {
    return k331m;
}

uint32_t CMxfD10Aes3SoundEssence::GetBitRate() {
    if (audioSampleRate.denominator == 0) return 0;
    return static_cast<uint32_t>(audioSampleRate.numerator * 256 / audioSampleRate.denominator);
}

int CMxfD10Aes3SoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                           CMxfFileDescriptor*& descriptor,
                                           CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfGenericSoundEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    steps << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetAudioSampleRate(audioSampleRate)
          << d->SetLocked(true) << d->SetAudioReferenceLevel(0) << d->SetChannelCount(channelCount)
          << d->SetQuantizationBits(bitsPerSample);
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfD10Aes3SoundEssence::DecodeElement(CMxfElement*, CMxfSoundSample*) {
    return RESULT_OK;
}

int CMxfD10Aes3SoundEssence::EncodeElement(CMxfSoundSample* sample, CMxfElement* element) {
    if (sample == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> input(sample->GetBuffer());
    RObject<CAudioReader> reader(CAudioReader::GetReader(sample->GetAudioFormat(), sample->GetChannelCount(),
                                                         input, sample->GetLength()));
    if (reader == nullptr) return RESULT_NOT_SUPPORTED;
    const int n = reader->GetSamples();
    const int c = static_cast<int>(channelCount);
    RObject<CByteArray> bytes(new CByteArray(n * 32 + 4));
    unsigned char* out = bytes->GetData();

    unsigned char header = 0;
    for (int tries = 0; tries < 5; ++tries) {
        sequencePosition = (sequencePosition + 1) % 5;
        if (SampleSequence[sequencePosition] == n) {
            header = static_cast<unsigned char>(0x80 | (sequencePosition + 1));
            break;
        }
    }
    out[0] = header;
    out[1] = static_cast<unsigned char>(n);
    out[2] = static_cast<unsigned char>(n >> 8);
    out[3] = ChannelValidFlags[c <= 16 ? c : 16];
    // Eight channel words per sample frame: more channels do not fit the element.
    if (c > 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = reader->Skip(static_cast<int>(channelIndex));
    if (result < 0) return result;
    const int rest = reader->GetChannels() - c;
    unsigned char* word = out + 4;
    for (int f = 0; f < n; ++f) {
        for (int k = 0; k < 8; ++k, word += 4) {
            uint32_t w = static_cast<uint32_t>(k);
            if (k < c) {
                int v = 0;
                result = reader->ReadInt32(v);
                if (result < 0) return result;
                w |= (static_cast<uint32_t>(v) >> 4) & 0x0FFFFFF0u;
            }
            word[0] = static_cast<unsigned char>(w);
            word[1] = static_cast<unsigned char>(w >> 8);
            word[2] = static_cast<unsigned char>(w >> 16);
            word[3] = static_cast<unsigned char>(w >> 24);
        }
        if (rest > 0) {
            result = reader->Skip(rest);
            if (result < 0 && f + 1 < n) return result;
        }
    }
    element->SetBuffer(bytes);
    return RESULT_OK;
}

// ---- AES3

CMxfAes3SoundEssence::CMxfAes3SoundEssence() : CMxfSoundEssence(DEFAULT_UNCOMPRESSED_SOUND_CODING) {}

bool CMxfAes3SoundEssence::IsCompressed() const {
    return ATSC_A52_COMPRESSED_AUDIO.Matches(coding);
}

uint32_t CMxfAes3SoundEssence::GetAudioFormat() {
    return IsCompressed() ? kSowt : CMxfSoundEssence::GetAudioFormat();
}

uint32_t CMxfAes3SoundEssence::GetChannelCount() {
    return IsCompressed() ? 2 : channelCount;
}

uint32_t CMxfAes3SoundEssence::GetBitsPerSample() {
    return IsCompressed() ? 16 : bitsPerSample;
}

namespace {

// The items the AES3, broadcast wave and AIFF descriptors share, in order.
void SetWaveItems(Steps& steps, CMxfWaveAudioEssenceDescriptor* d, MxfRational editRate,
                  MxfRational audioRate, uint32_t channels, const MxfUL& coding, uint32_t bits,
                  uint16_t blockAlign, uint32_t bytesPerSecond) {
    steps << d->Initialize() << d->SetSampleRate(editRate) << d->SetAudioSampleRate(audioRate)
          << d->SetLocked(true) << d->SetAudioReferenceLevel(0) << d->SetChannelCount(channels)
          << d->SetSoundEssenceCoding(coding) << d->SetQuantizationBits(bits) << d->SetBlockAlign(blockAlign)
          << d->SetAverageBytesPerSecond(bytesPerSecond);
}

} // namespace

int CMxfAes3SoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                        CMxfFileDescriptor*& descriptor,
                                        CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfAes3AudioEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    SetWaveItems(steps, d, sampleRate, audioSampleRate, channelCount, coding, bitsPerSample,
                 ComputeBlockAlign(), ComputeAverageBytesPerSecond());
    MxfAes3ChannelStatus status;
    status.bytes[0] = 0x85;
    steps << d->AddChannelStatusMode(1) << d->AddChannelStatusData(status);
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfAes3SoundEssence::DecodeElement(CMxfElement*, CMxfSoundSample*) {
    return RESULT_OK;
}

int CMxfAes3SoundEssence::EncodeElement(CMxfSoundSample* sample, CMxfElement* element) {
    return EncodePcm(sample, element, true);
}

// ---- broadcast wave

CMxfBwfSoundEssence::CMxfBwfSoundEssence() : CMxfSoundEssence(DEFAULT_UNCOMPRESSED_SOUND_CODING) {}

int CMxfBwfSoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                       CMxfFileDescriptor*& descriptor,
                                       CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfWaveAudioEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    SetWaveItems(steps, d, sampleRate, audioSampleRate, channelCount, coding, bitsPerSample,
                 ComputeBlockAlign(), ComputeAverageBytesPerSecond());
    if (imageEditRate.numerator > 0 && imageEditRate.denominator > 0)
        steps << d->SetImageEditRate(imageEditRate);
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfBwfSoundEssence::DecodeElement(CMxfElement*, CMxfSoundSample*) {
    return RESULT_OK;
}

int CMxfBwfSoundEssence::EncodeElement(CMxfSoundSample* sample, CMxfElement* element) {
    return EncodePcm(sample, element, true);
}

// ---- A-law

CMxfAlawSoundEssence::CMxfAlawSoundEssence() : CMxfSoundEssence(ITU_G711_ALAW_AUDIO_CODING) {
    bitsPerSample = 8;
}

uint32_t CMxfAlawSoundEssence::GetAudioFormat() {
    return kAlaw;
}

int CMxfAlawSoundEssence::SetAudioFormat(uint32_t format) {
    return format == kAlaw ? RESULT_OK : RESULT_NOT_SUPPORTED;
}

int CMxfAlawSoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                        CMxfFileDescriptor*& descriptor,
                                        CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfGenericSoundEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    steps << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetAudioSampleRate(audioSampleRate)
          << d->SetLocked(true) << d->SetAudioReferenceLevel(0) << d->SetChannelCount(channelCount)
          << d->SetSoundEssenceCoding(coding) << d->SetQuantizationBits(bitsPerSample);
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfAlawSoundEssence::DecodeElement(CMxfElement*, CMxfSoundSample*) {
    return RESULT_OK;
}

int CMxfAlawSoundEssence::EncodeElement(CMxfSoundSample*, CMxfElement*) {
    return RESULT_NOT_IMPLEMENTED;
}

// ---- AIFF

CMxfAiffSoundEssence::CMxfAiffSoundEssence() : CMxfSoundEssence(AIFF_UNCOMPRESSED_SOUND_CODING) {}

uint32_t CMxfAiffSoundEssence::GetAudioFormat() {
    if (bitsPerSample == 16) return kTwos;
    if (bitsPerSample == 24) return kIn24;
    return 0;
}

int CMxfAiffSoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                        CMxfFileDescriptor*& descriptor,
                                        CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfWaveAudioEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    SetWaveItems(steps, d, sampleRate, audioSampleRate, channelCount, coding, bitsPerSample,
                 ComputeBlockAlign(), ComputeAverageBytesPerSecond());
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfAiffSoundEssence::DecodeElement(CMxfElement*, CMxfSoundSample*) {
    return RESULT_OK;
}

int CMxfAiffSoundEssence::EncodeElement(CMxfSoundSample* sample, CMxfElement* element) {
    return EncodePcm(sample, element, false);
}

// ---- AAC

CMxfAacSoundEssence::CMxfAacSoundEssence() : CMxfSoundEssence(MPEG2_AAC_COMPRESSED_AUDIO_CODING) {}

int CMxfAacSoundEssence::SetCoding(const MxfUL& value) {
    if (value != MPEG2_AAC_COMPRESSED_AUDIO_CODING) return RESULT_NOT_SUPPORTED;
    coding = value;
    return RESULT_OK;
}

uint32_t CMxfAacSoundEssence::GetAudioFormat() {
    return kAdts;
}

int CMxfAacSoundEssence::SetAudioFormat(uint32_t format) {
    return format == kAdts || format == kMp4a ? RESULT_OK : RESULT_NOT_SUPPORTED;
}

int CMxfAacSoundEssence::SetAudioSampleRate(MxfRational rate) {
    if (rate.denominator == 0) return RESULT_NOT_SUPPORTED;
    const int hz = rate.numerator / rate.denominator;
    if (hz != 32000 && hz != 44100 && hz != 48000) return RESULT_NOT_SUPPORTED;
    audioSampleRate = rate;
    return RESULT_OK;
}

uint32_t CMxfAacSoundEssence::GetBitRate() {
    return mpegBitRate * 1000;
}

int CMxfAacSoundEssence::SetBitRate(uint32_t rate) {
    if (rate > 512000) return RESULT_ARGUMENT_OUT_OF_RANGE;
    mpegBitRate = rate / 1000;
    return RESULT_OK;
}

int CMxfAacSoundEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                       CMxfFileDescriptor*& descriptor,
                                       CList<CMxfSubDescriptor>*& subDescriptors) {
    auto* d = new CMxfMpegAudioEssenceDescriptor();
    descriptor = d;
    subDescriptors = nullptr;
    Steps steps;
    if (primer != nullptr) steps << d->AddLocalTags(primer);
    steps << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetAudioSampleRate(audioSampleRate)
          << d->SetLocked(true) << d->SetAudioReferenceLevel(0) << d->SetChannelCount(channelCount)
          << d->SetSoundEssenceCoding(coding) << d->SetQuantizationBits(bitsPerSample)
          << d->SetBitRate(mpegBitRate);
    if (steps.result < 0) return steps.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfAacSoundEssence::DecodeElement(CMxfElement* element, CMxfSoundSample* sample) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(element->GetBuffer());
    return sample->SetBuffer(static_cast<int>(element->GetLength()), bytes);
}

int CMxfAacSoundEssence::EncodeElement(CMxfSoundSample* sample, CMxfElement* element) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(sample->GetBuffer());
    return element->SetBuffer(sample->GetLength(), bytes);
}

} // namespace Orvelle::Kiv
