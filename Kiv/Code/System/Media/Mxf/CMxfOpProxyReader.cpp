#include "Media/Mxf/CMxfOpProxyReader.h"

#include "Console.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfVariablePictureEssence.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

constexpr int kTextSize = 64;
const char* const kMethod = "CMxfOpProxyReader::GetMaterialPackage";

template <typename T> RObject<T> FindSet(CMxfObjectList* metadata, uint32_t type, const MxfUUID& instance) {
    return RObject<T>(static_cast<T*>(metadata->GetMetadataSet(type, instance)));
}

template <typename T>
int FindComponent(CMxfObjectList* metadata, CMxfSequence* sequence, RObject<T>& found, MxfUUID& last) {
    int count = 0;
    int result = sequence->GetStructuralComponentCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count && found == nullptr; ++i) {
        result = sequence->GetStructuralComponent(i, last);
        if (result < 0) return result;
        found = FindSet<T>(metadata, T::kType, last);
    }
    return RESULT_OK;
}

// MPEG-4 visual whose elements always take the proxy's constant size.
class ProxyPictureEssence : public CMxfMpeg4PictureEssence {
public:
    int GetFrameSize() override { return CMxfOpProxyPictureUnit::kFrameSize; }
    int64_t GetBitRate() override { return CMxfOpProxyPictureUnit::kBitRate; }
};

MxfUL ProxySoundKey() {
    MxfUL key = MXF_GC_ALAW_CUSTOM_SOUND_ELEMENT;
    key.SetByte(14, 0x01);
    key.SetByte(16, 0x00);
    return key;
}

} // namespace

CMxfOpProxyPictureUnit::CMxfOpProxyPictureUnit()
    : CMxfConstantPictureFrame(MXF_GC_MPEG_CLOSED_GOP_PICTURE_ELEMENT,
                               RObject<CMxfPictureEssence>(new ProxyPictureEssence())) {}

MxfUL CMxfOpProxyPictureUnit::GetEssenceContainer() {
    return container != MxfUL() ? container : MXF_GC_MPEG_ES_VIDEO_STREAM_1_CLOSED_GOP_ESSENCE_CONTAINER;
}

int CMxfOpProxyPictureUnit::SetEssenceContainer(const MxfUL& label) {
    container = label;
    return RESULT_OK;
}

CMxfOpProxySoundUnit::CMxfOpProxySoundUnit()
    : CMxfSoundUnit(ProxySoundKey(), RObject<CMxfSoundEssence>(new CMxfAlawSoundEssence())) {}

MxfUL CMxfOpProxySoundUnit::GetEssenceContainer() {
    return MXF_GC_ALAW_CUSTOM_ESSENCE_CONTAINER;
}

int64_t CMxfOpProxySoundUnit::GetSize(uint32_t kag) {
    return MxfProxySoundUnitSize(sound->GetSampleRate(), sound->GetAudioSampleRate(),
                                 sound->GetChannelCount(), kag);
}

int64_t MxfProxySoundUnitSize(const MxfRational& editRate, const MxfRational& audioRate, uint32_t channels,
                              uint32_t grid) {
    if (editRate.numerator <= 0 || editRate.denominator <= 0 || audioRate.denominator <= 0) return 0;
    const auto frames =
        static_cast<int64_t>(std::ceil(static_cast<double>(editRate.numerator) / editRate.denominator));
    const int64_t bytes = static_cast<int64_t>(editRate.denominator) * audioRate.numerator * frames * 2 /
                          audioRate.denominator / editRate.numerator;
    const int64_t payload = bytes * channels;
    const int64_t total = payload + 20;
    if (grid > 0 && total % grid > 0) return (payload + grid + 40) - ((payload + 40) % grid);
    return total;
}

CMxfOpProxyReader::CMxfOpProxyReader() {
    runIn = kRunIn;
}

CMxfOpProxyReader::~CMxfOpProxyReader() = default;

CMxfEssenceContainer* CMxfOpProxyReader::NewEssenceContainer() {
    return new CMxfUnitEssenceContainer();
}

CMxfPictureItem* CMxfOpProxyReader::GetPictureItem() const {
    return pictureItem.SafeAcquire();
}

CMxfSoundItem* CMxfOpProxyReader::GetSoundItem(int i) const {
    return i >= 0 && i < GetSoundItemCount() ? soundItems[static_cast<size_t>(i)].SafeAcquire() : nullptr;
}

const MxfUL& CMxfOpProxyReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_PD_PROXY;
}

int CMxfOpProxyReader::GetMaterialPackage() {
    char text[kTextSize];
    if (headerPartition == nullptr || headerPartition->GetHeaderByteCount() <= 0) return RESULT_ERROR;
    RObject<CMxfObjectList> metadata(headerPartition->GetHeaderMetadata());
    RObject<CMxfMaterialPackage> material(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (material == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", kMethod);
        return RESULT_ERROR;
    }
    materialPackage = material->GetPackage();
    int count = 0;
    int result = material->GetTrackCount(count);
    if (result < 0) return result;
    // The first readable time code track gives the starting time code.
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = material->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track =
            FindSet<CMxfTimelineTrack>(metadata, CMxfTimelineTrack::kType, trackUid);
        if (track == nullptr) continue;
        unsigned int trackId = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = FindSet<CMxfSequence>(metadata, CMxfSequence::kType, sequenceUid);
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", kMethod,
                               sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUL definition;
        result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        if (!(definition == TIMECODE_12M_TRACK)) continue;
        RObject<CMxfTimeCodeComponent> component;
        MxfUUID last;
        result = FindComponent(metadata, sequence, component, last);
        if (result < 0) return result;
        if (component == nullptr) {
            Console::SystemLog(2, "%s: missing time code component %s\n", kMethod,
                               last.ToString(text, kTextSize));
            continue;
        }
        MxfRational rate;
        result = track->GetEditRate(rate);
        if (result >= 0) result = SetStartingTimeCode(rate, component);
        if (result < 0) return result;
        char code[CTimeCode::TextLength];
        Console::SystemLog(4, "%s: time code track (%d): %s\n", kMethod, static_cast<int>(trackId),
                           startingTimeCode.ToString(code, ';'));
        break;
    }

    RObject<CMxfSourcePackage> source(
        static_cast<CMxfSourcePackage*>(metadata->GetObject(CMxfSourcePackage::kType)));
    if (source == nullptr) {
        Console::SystemLog(1, "%s: missing source package\n", kMethod);
        return RESULT_ERROR;
    }
    filePackage = source->GetPackage();
    RObject<CMxfEssenceContainerData> data(
        static_cast<CMxfEssenceContainerData*>(metadata->GetObject(CMxfEssenceContainerData::kType)));
    if (data == nullptr) {
        Console::SystemLog(2, "%s: missing essence container data\n", kMethod);
        return RESULT_ERROR;
    }
    MxfUMID linked;
    result = data->GetLinkedPackage(linked);
    if (result < 0) return result;
    if (linked != filePackage)
        Console::SystemLog(2, "%s: incorrect essence container data linked package %s\n", kMethod,
                           linked.GetMaterial().ToString(text, kTextSize));
    unsigned int index = 0, body = 0;
    result = data->GetIndexStream(index);
    if (result >= 0) result = data->GetBodyStream(body);
    if (result < 0) return result;
    indexSid = index;
    bodySid = body;
    MxfUUID descriptorUid;
    result = source->GetDescriptor(descriptorUid);
    if (result < 0) return result;
    RObject<CMxfMultipleDescriptor> multiple =
        FindSet<CMxfMultipleDescriptor>(metadata, CMxfMultipleDescriptor::kType, descriptorUid);
    if (multiple == nullptr) {
        Console::SystemLog(1, "%s: missing essence (multiple) descriptor %s\n", kMethod,
                           descriptorUid.ToString(text, kTextSize));
        return RESULT_ERROR;
    }
    int subCount = 0;
    result = multiple->GetSubDescriptorCount(subCount);
    if (result < 0) return result;

    picture = MxfEssenceTrack();
    sounds.clear();
    pictureItem = nullptr;
    soundItems.clear();
    result = source->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = source->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track =
            FindSet<CMxfTimelineTrack>(metadata, CMxfTimelineTrack::kType, trackUid);
        if (track == nullptr) continue;
        unsigned int trackId = 0, trackNumber = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetTrackNumber(trackNumber);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = FindSet<CMxfSequence>(metadata, CMxfSequence::kType, sequenceUid);
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", kMethod,
                               sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUL definition;
        result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        RObject<CMxfSourceClip> clip;
        MxfUUID last;
        result = FindComponent(metadata, sequence, clip, last);
        if (result < 0) return result;
        if (clip == nullptr) continue;
        RObject<CMxfFileDescriptor> essence;
        for (int s = 0; s < subCount && essence == nullptr; ++s) {
            MxfUUID subUid;
            result = multiple->GetSubDescriptor(s, subUid);
            if (result < 0) return result;
            RObject<CMxfFileDescriptor> sub =
                FindSet<CMxfFileDescriptor>(metadata, CMxfFileDescriptor::kFamilyType, subUid);
            unsigned int linkedTrack = 0;
            if (sub != nullptr && sub->GetLinkedTrack(linkedTrack) >= 0 && linkedTrack == trackId)
                essence = sub;
        }
        if (essence == nullptr) {
            Console::SystemLog(2, "%s: track (%d) missing essence descriptor\n", kMethod,
                               static_cast<int>(trackId));
            continue;
        }
        MxfEssenceTrack found;
        found.descriptor = essence;
        found.trackId = trackId;
        found.trackNumber = trackNumber;
        if (definition == PICTURE_ESSENCE_TRACK) {
            MxfRational rate;
            long long length = 0;
            result = track->GetEditRate(rate);
            if (result >= 0) result = sequence->GetDuration(length);
            if (result < 0) return result;
            editRate = rate;
            duration = length < 0 ? 0 : length;
            RObject<CMxfOpProxyPictureUnit> unit(new CMxfOpProxyPictureUnit());
            if ((result = unit->SetEssenceDescriptor(essence)) < 0) return result;
            RObject<CMxfPictureItem> item(new CMxfPictureItem(unit));
            if ((result = item->SetElementTrackNumber(trackNumber)) < 0) return result;
            picture = found;
            pictureItem = item;
            Console::SystemLog(4, "%s: picture track (%d)\n", kMethod, static_cast<int>(trackId));
        } else if (definition == SOUND_ESSENCE_TRACK) {
            RObject<CMxfOpProxySoundUnit> unit(new CMxfOpProxySoundUnit());
            if ((result = unit->SetEssenceDescriptor(essence)) < 0) return result;
            RObject<CMxfSoundItem> item(new CMxfSoundItem(unit));
            if ((result = item->SetElementTrackNumber(trackNumber)) < 0) return result;
            sounds.push_back(found);
            soundItems.push_back(item);
            Console::SystemLog(4, "%s: sound track (%d)\n", kMethod, static_cast<int>(trackId));
        }
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
