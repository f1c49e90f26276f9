#include "Media/Mxf/CMxfSoundElement.h"

#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Essences made by the wrapped classes' constructors: the element holds them.
template <typename Essence> CMxfSoundEssence* Make() {
    return new Essence();
}

void LogLabel(int level, const char* format, const MxfUL& label) {
    char text[48];
    Console::SystemLog(level, format, label.ToString(text, sizeof text));
}

// EC of the descriptor, replaced by the file's first container label when it
// is the generic AAF one.
int ReadContainer(CMxfFileDescriptor* d, CValueList<MxfUL>* containers, MxfUL& label) {
    label = MXF_ZERO_UL;
    int result = d->GetEssenceContainer(label);
    if (result < 0) return result;
    if (AAF_GENERIC_ESSENCE_CONTAINER.Matches(label) && containers != nullptr && containers->GetCount() > 0) {
        result = containers->GetValue(0, label);
        if (result < 0) return result;
        result = d->SetEssenceContainer(label);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace

CMxfSoundElement::CMxfSoundElement(uint32_t type, const MxfUL& key, CMxfSoundEssence* essence)
    : CMxfEssenceElement(type, key, essence), sound(AddReference(essence)) {}

CMxfSoundElement::~CMxfSoundElement() = default;

MxfUL CMxfSoundElement::GetDataDefinition() {
    return SOUND_ESSENCE_TRACK;
}

CMxfSoundEssence* CMxfSoundElement::GetSoundEssence() const {
    return sound.SafeAcquire();
}

uint32_t CMxfSoundElement::GetAudioFormat() const {
    return sound->GetAudioFormat();
}

uint32_t CMxfSoundElement::GetBitsPerSample() const {
    return sound->GetBitsPerSample();
}

MxfRational CMxfSoundElement::GetAudioSampleRate() const {
    return sound->GetAudioSampleRate();
}

uint32_t CMxfSoundElement::GetChannelCount() const {
    return sound->GetChannelCount();
}

uint32_t CMxfSoundElement::GetBitRate() const {
    return sound->GetBitRate();
}

int CMxfSoundElement::SetAudioFormat(uint32_t format) {
    return sound->SetAudioFormat(format);
}

int CMxfSoundElement::SetChannelCount(uint32_t count) {
    return sound->SetChannelCount(count);
}

int CMxfSoundElement::SetChannelIndex(uint32_t index) {
    return sound->SetChannelIndex(index);
}

int CMxfSoundElement::SetAudioSampleRate(MxfRational rate) {
    return sound->SetAudioSampleRate(rate);
}

int CMxfSoundElement::SetAudioSampleRate(int rate) {
    return sound->SetAudioSampleRate(MxfRational(rate, 1));
}

int CMxfSoundElement::SetEssenceSample(CMxfSoundSample* sample) {
    return sound->EncodeElement(sample, element);
}

int CMxfSoundElement::Create(CMxfGenericSoundEssenceDescriptor* d, CValueList<MxfUL>* containers,
                             CMxfSoundElement*& out) {
    out = nullptr;
    if (d == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL ec;
    int result = ReadContainer(d, containers, ec);
    if (result < 0) return result;
    RObject<CMxfSoundElement> e;
    if (MXF_GC_AAF_AIFF_ESSENCE_CONTAINER.Matches(ec)) {
        Console::SystemLog(
            2, "CMxfSoundElement::Create: AAF AIFF essence container is ambiguous, assuming clip wrapped\n");
        e = new CMxfAiffSoundClip();
    } else if (MXF_GC_AES3_CLIP_ESSENCE_CONTAINER.Matches(ec)) {
        e = new CMxfAes3SoundClip();
    } else if (MXF_GC_BWF_CLIP_ESSENCE_CONTAINER.Matches(ec)) {
        e = new CMxfBwfSoundClip();
    } else if (MXF_GC_AES3_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
               MXF_GC_BWF_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
               MXF_GC_BWF_AES_UNSPECIFIED_ESSENCE_CONTAINER.Matches(ec) ||
               MXF_GC_D10_ANY_ESSENCE_CONTAINER.Matches(ec) ||
               MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        // Frame wrapped: the kind also depends on the coding (AAC in a
        // broadcast wave or MPEG container).
        CMxfSoundUnit* unit = nullptr;
        result = CMxfSoundUnit::Create(d, unit);
        if (result < 0) return result;
        out = unit;
        return RESULT_OK;
    } else {
        LogLabel(1, "CMxfSoundElement::Create: unsupported essence container %s\n", ec);
        return RESULT_NOT_SUPPORTED;
    }
    result = e->SetEssenceDescriptor(d);
    if (result < 0) return result;
    out = e.SafeAcquire();
    return RESULT_OK;
}

CMxfSoundUnit::CMxfSoundUnit(const MxfUL& key, CMxfSoundEssence* essence)
    : CMxfSoundElement(kUnit, key, essence) {}

int CMxfSoundUnit::Create(CMxfGenericSoundEssenceDescriptor* d, CMxfSoundUnit*& out) {
    if (d == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL ec = MXF_ZERO_UL;
    MxfUL coding = MXF_ZERO_UL;
    int result = d->GetEssenceContainer(ec);
    if (result >= 0) result = d->GetSoundEssenceCoding(coding);
    if (result < 0) return result;
    out = nullptr;
    const bool aac = MPEG2_AAC_COMPRESSED_AUDIO_CODING.Matches(coding);
    // What a broadcast wave container may hold as it is: PCM or Dolby E.
    const bool wave =
        ANY_UNCOMPRESSED_SOUND_CODING.Matches(coding) || DOLBY_E_COMPRESSED_AUDIO.Matches(coding);
    bool assumed = false;
    auto assumeUncompressed = [&]() {
        LogLabel(1,
                 "CMxfSoundUnit::Create: unsupported BWF essence coding %s, assuming SMPTE-382M Default "
                 "Uncompressed Sound Coding\n",
                 coding);
        assumed = true;
        return new CMxfBwfSoundFrame();
    };
    // Tested in this order; a later match replaces an earlier one.
    RObject<CMxfSoundUnit> unit;
    if (MXF_GC_AAF_AIFF_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfAiffSoundFrame();
    if (MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        if (aac) unit = new CMxfAacSoundFrame();
        if (unit == nullptr) {
            LogLabel(1, "CMxfSoundUnit::Create: unsupported MPEG essence coding %s\n", coding);
            return RESULT_NOT_SUPPORTED;
        }
    }
    if (MXF_GC_BWF_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_BWF_AES_UNSPECIFIED_ESSENCE_CONTAINER.Matches(ec)) {
        if (wave)
            unit = new CMxfBwfSoundFrame();
        else if (aac)
            unit = new CMxfAacSoundFrame();
        else
            unit = assumeUncompressed();
    }
    if (MXF_GC_AES3_FRAME_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfAes3SoundFrame();
    if (MXF_GC_BWF_CLIP_ESSENCE_CONTAINER.Matches(ec)) {
        if (wave)
            unit = new CMxfBwfSoundFrame();
        else
            unit = assumeUncompressed();
    }
    if (MXF_GC_AES3_CLIP_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_AES3_CONSTANT_DURATION_ESSENCE_CONTAINER.Matches(ec))
        unit = new CMxfAes3SoundFrame();
    if (MXF_GC_D10_ANY_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfD10Aes3SoundFrame();
    if (unit == nullptr) {
        LogLabel(1, "CMxfSoundUnit::Create: unsupported essence container %s\n", ec);
        return RESULT_NOT_SUPPORTED;
    }
    result = unit->SetEssenceDescriptor(d);
    if (result < 0) return result;
    if (assumed) {
        RObject<CMxfSoundEssence> essence(unit->GetSoundEssence());
        essence->SetCoding(DEFAULT_UNCOMPRESSED_SOUND_CODING);
    }
    out = unit.SafeAcquire();
    return RESULT_OK;
}

namespace {

// Bytes one sample of one channel takes in PCM elements; other widths have no fixed size.
int64_t PcmBytesPerSample(uint32_t bits) {
    if (bits == 24) return 3;
    if (bits == 16) return 2;
    return 0;
}

// Samples in the largest edit unit at this edit rate; fractional is set when
// the edit units of the track alternate between two sample counts.
int64_t SamplesPerEditUnit(MxfRational edit, MxfRational audio, bool& fractional) {
    fractional = false;
    if (edit.numerator <= 0 || edit.denominator <= 0 || audio.numerator <= 0 || audio.denominator <= 0)
        return 0;
    const int64_t perEditRateUnit = int64_t{audio.numerator} * edit.denominator / audio.denominator;
    const int64_t samples = perEditRateUnit / edit.numerator;
    fractional = perEditRateUnit % edit.numerator != 0;
    return fractional ? samples + 1 : samples;
}

// The bytes every edit unit of a track takes when its largest element is
// klv bytes long: filled to the grid, or given room for a fill item after
// the shorter units of a fractional cadence.
int64_t ConstantUnitSize(int64_t klv, bool fractional, uint32_t kag) {
    if (kag > 0 && klv % kag > 0) return MxfAlignedSize(klv, kag);
    return fractional ? klv + 20 : klv;
}

} // namespace

int64_t CMxfSoundUnit::GetSize(uint32_t kag) {
    bool fractional = false;
    const int64_t samples = SamplesPerEditUnit(GetSampleRate(), sound->GetAudioSampleRate(), fractional);
    const int64_t payload = samples * sound->GetChannelCount() * PcmBytesPerSample(sound->GetBitsPerSample());
    return ConstantUnitSize(payload + 20, fractional, kag);
}

int64_t CMxfD10Aes3SoundFrame::GetSize(uint32_t kag) {
    bool fractional = false;
    const int64_t samples = SamplesPerEditUnit(GetSampleRate(), sound->GetAudioSampleRate(), fractional);
    // Eight 4-byte channel words per sample after the 4-byte element header, in a 20-byte key and length.
    return ConstantUnitSize(samples * 32 + 24, fractional, kag);
}

int64_t CMxfAacSoundFrame::GetSize(uint32_t kag) {
    return MxfAlignedSize(element->GetSize(), kag);
}

CMxfSoundClip::CMxfSoundClip(const MxfUL& key, CMxfSoundEssence* essence)
    : CMxfSoundElement(kClip, key, essence) {}

int64_t CMxfSoundClip::GetSize(uint32_t) {
    return PcmBytesPerSample(sound->GetBitsPerSample()) * sound->GetChannelCount();
}

// The wrapped classes make their essence; the element holds it.
#define MXF_SOUND_CLASS(Name, Base, Essence, Key, Container)                                                 \
    Name::Name() : Base(Key, RObject<CMxfSoundEssence>(Make<Essence>())) {}                                  \
    MxfUL Name::GetEssenceContainer() {                                                                      \
        return Container;                                                                                    \
    }

MXF_SOUND_CLASS(CMxfAes3SoundFrame, CMxfSoundUnit, CMxfAes3SoundEssence, MXF_GC_AES3_FRAME_SOUND_ELEMENT,
                MXF_GC_AES3_FRAME_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfAes3SoundClip, CMxfSoundClip, CMxfAes3SoundEssence, MXF_GC_AES3_CLIP_SOUND_ELEMENT,
                MXF_GC_AES3_CLIP_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfBwfSoundFrame, CMxfSoundUnit, CMxfBwfSoundEssence, MXF_GC_BWF_FRAME_SOUND_ELEMENT,
                MXF_GC_BWF_FRAME_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfBwfSoundClip, CMxfSoundClip, CMxfBwfSoundEssence, MXF_GC_BWF_CLIP_SOUND_ELEMENT,
                MXF_GC_BWF_CLIP_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfAiffSoundFrame, CMxfSoundUnit, CMxfAiffSoundEssence, MXF_GC_BWF_FRAME_SOUND_ELEMENT,
                MXF_GC_AAF_AIFF_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfAiffSoundClip, CMxfSoundClip, CMxfAiffSoundEssence, MXF_GC_BWF_CLIP_SOUND_ELEMENT,
                MXF_GC_AAF_AIFF_ESSENCE_CONTAINER)
MXF_SOUND_CLASS(CMxfAacSoundFrame, CMxfSoundUnit, CMxfAacSoundEssence, MXF_GC_MPEG_FRAME_SOUND_ELEMENT,
                MXF_GC_BWF_FRAME_ESSENCE_CONTAINER)

#undef MXF_SOUND_CLASS

CMxfD10Aes3SoundFrame::CMxfD10Aes3SoundFrame()
    : CMxfSoundUnit(MXF_GC_8CHANNEL_AES3_SOUND_ELEMENT,
                    RObject<CMxfSoundEssence>(Make<CMxfD10Aes3SoundEssence>())),
      container(MXF_ZERO_UL) {}

int CMxfD10Aes3SoundFrame::SetEssenceContainer(const MxfUL& label) {
    container = label;
    const MxfUL* d10[] = {&MXF_GC_D10_50_625_ESSENCE_CONTAINER, &MXF_GC_D10_50_525_ESSENCE_CONTAINER,
                          &MXF_GC_D10_40_625_ESSENCE_CONTAINER, &MXF_GC_D10_40_525_ESSENCE_CONTAINER,
                          &MXF_GC_D10_30_625_ESSENCE_CONTAINER, &MXF_GC_D10_30_525_ESSENCE_CONTAINER};
    for (const MxfUL* known : d10)
        if (*known == label) return RESULT_OK;
    // Kept, but the sound of a D-10 element belongs with D-10 or MPEG pictures only.
    return MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(label) ? RESULT_OK : RESULT_NOT_SUPPORTED;
}

} // namespace Orvelle::Kiv
