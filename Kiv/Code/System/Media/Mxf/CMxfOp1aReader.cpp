#include "Media/Mxf/CMxfOp1aReader.h"

#include "Console.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kTextSize = 64;

template <typename T> RObject<T> FindSet(CMxfObjectList* metadata, const MxfUUID& instance) {
    return RObject<T>(static_cast<T*>(metadata->GetMetadataSet(T::kType, instance)));
}

template <typename T> RObject<T> FindFamilySet(CMxfObjectList* metadata, const MxfUUID& instance) {
    return RObject<T>(static_cast<T*>(metadata->GetMetadataSet(T::kFamilyType, instance)));
}

// Essence Container Data: the first one, whose linked package should be the file package.
int ReadContainerData(CMxfObjectList* metadata, const MxfUMID& filePackage, const char* method,
                      uint32_t& indexSid, uint32_t& bodySid) {
    RObject<CMxfEssenceContainerData> data(
        static_cast<CMxfEssenceContainerData*>(metadata->GetObject(CMxfEssenceContainerData::kType)));
    if (data == nullptr) {
        Console::SystemLog(2, "%s: missing essence container data\n", method);
        return RESULT_ERROR;
    }
    MxfUMID linked;
    int result = data->GetLinkedPackage(linked);
    if (result < 0) return result;
    if (linked != filePackage) {
        char text[kTextSize];
        Console::SystemLog(2, "%s: incorrect essence container data linked package %s\n", method,
                           linked.GetMaterial().ToString(text, kTextSize));
    }
    unsigned int index = 0, body = 0;
    result = data->GetIndexStream(index);
    if (result >= 0) result = data->GetBodyStream(body);
    if (result < 0) return result;
    indexSid = index;
    bodySid = body;
    return RESULT_OK;
}

} // namespace

MxfEssenceTrack::MxfEssenceTrack() = default;
MxfEssenceTrack::MxfEssenceTrack(const MxfEssenceTrack& other) = default;
MxfEssenceTrack& MxfEssenceTrack::operator=(const MxfEssenceTrack& other) = default;
MxfEssenceTrack::~MxfEssenceTrack() = default;

const MxfUL& CMxfOp1aReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1A_UNITRACK;
}

CMxfFileDescriptor* CMxfOp1aReader::GetEssenceDescriptor() const {
    return AddReference(descriptor.ObjectPointer());
}

CMxfOp1aReader::CMxfOp1aReader() = default;

CMxfOp1aReader::~CMxfOp1aReader() = default;

MxfUL CMxfOp1aReader::GetEssenceContainer() const {
    if (element != nullptr) return element->GetEssenceContainer();
    MxfUL label;
    if (descriptor == nullptr || descriptor->GetEssenceContainer(label) < 0) return MxfUL();
    return label;
}

int CMxfOp1aReader::GetMaterialPackage(CMxfFileDescriptor*& found) {
    static const char* const method = "CMxfOp1aReader::GetMaterialPackage";
    found = nullptr;
    RObject<CMxfObjectList> metadata(GetPackageMetadata());
    if (metadata == nullptr) return RESULT_ERROR;
    RObject<CMxfMaterialPackage> package(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (package == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", method);
        return RESULT_ERROR;
    }
    materialPackage = package->GetPackage();
    int count = 0;
    int result = package->GetTrackCount(count);
    if (result < 0) return result;
    char text[kTextSize];
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = package->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track = FindSet<CMxfTimelineTrack>(metadata, trackUid);
        if (track == nullptr) {
            Console::SystemLog(3, "%s: skipping DM track %s\n", method, trackUid.ToString(text, kTextSize));
            continue;
        }
        unsigned int trackId = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = FindSet<CMxfSequence>(metadata, sequenceUid);
        if (sequence == nullptr) {
            Console::SystemLog(1, "%s: missing sequence %s\n", method, sequenceUid.ToString(text, kTextSize));
            return RESULT_ERROR;
        }
        MxfUL definition;
        MxfUUID componentUid;
        result = sequence->GetDataDefinition(definition);
        if (result >= 0) result = sequence->GetStructuralComponent(0, componentUid);
        if (result < 0) return result;
        MxfRational rate;
        result = track->GetEditRate(rate);
        if (result < 0) return result;
        if (TIMECODE_12M_TRACK.Matches(definition)) {
            RObject<CMxfTimeCodeComponent> component = FindSet<CMxfTimeCodeComponent>(metadata, componentUid);
            if (component == nullptr) {
                Console::SystemLog(1, "%s: missing time code component %s\n", method,
                                   componentUid.ToString(text, kTextSize));
                return RESULT_ERROR;
            }
            result = SetStartingTimeCode(rate, component);
            if (result < 0) return result;
            char code[CTimeCode::TextLength];
            Console::SystemLog(4, "%s: time code track (%d): %s\n", method, static_cast<int>(trackId),
                               startingTimeCode.ToString(code, ';'));
            continue;
        }
        if (!GetDataDefinition().Matches(definition)) continue;
        Console::SystemLog(4, "%s: essence track (%d)\n", method, static_cast<int>(trackId));
        long long length = 0;
        result = sequence->GetDuration(length);
        if (result < 0) return result;
        editRate = rate;
        duration = length;
        RObject<CMxfSourceClip> clip = FindSet<CMxfSourceClip>(metadata, componentUid);
        if (clip == nullptr) {
            Console::SystemLog(1, "%s: missing source clip %s\n", method,
                               componentUid.ToString(text, kTextSize));
            return RESULT_ERROR;
        }
        MxfUMID sourceId;
        result = clip->GetSourcePackage(sourceId);
        if (result < 0) return result;
        RObject<CMxfSourcePackage> source(
            static_cast<CMxfSourcePackage*>(metadata->GetPackage(CMxfSourcePackage::kType, sourceId)));
        if (source == nullptr) {
            Console::SystemLog(1, "%s: missing source package %s\n", method,
                               sourceId.GetMaterial().ToString(text, kTextSize));
            return RESULT_ERROR;
        }
        filePackage = source->GetPackage();
        result = ReadContainerData(metadata, filePackage, method, indexSid, bodySid);
        if (result < 0) return result;
        MxfUUID descriptorUid;
        result = source->GetDescriptor(descriptorUid);
        if (result < 0) return result;
        RObject<CMxfFileDescriptor> essence = FindFamilySet<CMxfFileDescriptor>(metadata, descriptorUid);
        if (essence == nullptr) {
            Console::SystemLog(1, "%s: missing essence descriptor %s\n", method,
                               descriptorUid.ToString(text, kTextSize));
            return RESULT_ERROR;
        }
        found = AddReference(essence.ObjectPointer());
        return RESULT_OK;
    }
    return RESULT_OK;
}

int CMxfOp1aReader::ReadDescriptorOfType(uint32_t type) {
    CMxfFileDescriptor* found = nullptr;
    const int result = GetMaterialPackage(found);
    RObject<CMxfFileDescriptor> held(found);
    if (result < 0) return result;
    if (held == nullptr || !held->IsType(type)) return RESULT_TYPE_MISMATCH;
    descriptor = held;
    return RESULT_OK;
}

CMxfEssenceContainer* CMxfOp1aReader::NewEssenceContainer() {
    return element != nullptr ? element->NewEssenceContainer() : nullptr;
}

int CMxfOp1aReader::SetEssenceElement(CMxfEssenceElement* value) {
    element = AddReference(value);
    return RESULT_OK;
}

const MxfUL& CMxfOp1aPictureReader::GetDataDefinition() {
    return PICTURE_ESSENCE_TRACK;
}

int CMxfOp1aPictureReader::GetMaterialPackage() {
    int result = ReadDescriptorOfType(CMxfGenericPictureEssenceDescriptor::kFamilyType);
    if (result < 0) return result;
    CMxfPictureElement* made = nullptr;
    result = CMxfPictureElement::Create(
        static_cast<CMxfGenericPictureEssenceDescriptor*>(descriptor.ObjectPointer()), essenceContainers,
        made);
    RObject<CMxfPictureElement> held(made);
    if (result < 0) return result;
    return SetEssenceElement(held);
}

CMxfPictureElement* CMxfOp1aPictureReader::GetPictureElement() const {
    return static_cast<CMxfPictureElement*>(element.SafeAcquire());
}

CMxfGenericPictureEssenceDescriptor* CMxfOp1aPictureReader::GetPictureDescriptor() const {
    return static_cast<CMxfGenericPictureEssenceDescriptor*>(GetEssenceDescriptor());
}

const MxfUL& CMxfOp1aSoundReader::GetDataDefinition() {
    return SOUND_ESSENCE_TRACK;
}

int CMxfOp1aSoundReader::GetMaterialPackage() {
    int result = ReadDescriptorOfType(CMxfGenericSoundEssenceDescriptor::kFamilyType);
    if (result < 0) return result;
    CMxfSoundElement* made = nullptr;
    result = CMxfSoundElement::Create(
        static_cast<CMxfGenericSoundEssenceDescriptor*>(descriptor.ObjectPointer()), essenceContainers, made);
    RObject<CMxfSoundElement> held(made);
    if (result < 0) return result;
    return SetEssenceElement(held);
}

CMxfSoundElement* CMxfOp1aSoundReader::GetSoundElement() const {
    return static_cast<CMxfSoundElement*>(element.SafeAcquire());
}

CMxfGenericSoundEssenceDescriptor* CMxfOp1aSoundReader::GetSoundDescriptor() const {
    return static_cast<CMxfGenericSoundEssenceDescriptor*>(GetEssenceDescriptor());
}

const MxfUL& CMxfOp1aDataReader::GetDataDefinition() {
    return DATA_ESSENCE_TRACK;
}

int CMxfOp1aDataReader::GetMaterialPackage() {
    int result = ReadDescriptorOfType(CMxfGenericDataEssenceDescriptor::kFamilyType);
    if (result < 0) return result;
    CMxfDataElement* made = nullptr;
    result = CMxfDataElement::Create(
        static_cast<CMxfGenericDataEssenceDescriptor*>(descriptor.ObjectPointer()), essenceContainers, made);
    RObject<CMxfDataElement> held(made);
    if (result < 0) return result;
    return SetEssenceElement(held);
}

CMxfDataElement* CMxfOp1aDataReader::GetDataElement() const {
    return static_cast<CMxfDataElement*>(element.SafeAcquire());
}

CMxfGenericDataEssenceDescriptor* CMxfOp1aDataReader::GetDataDescriptor() const {
    return static_cast<CMxfGenericDataEssenceDescriptor*>(GetEssenceDescriptor());
}

CMxfOp1aMultitrackReader::CMxfOp1aMultitrackReader() = default;

CMxfOp1aMultitrackReader::~CMxfOp1aMultitrackReader() = default;

CMxfPictureItem* CMxfOp1aMultitrackReader::GetPictureItem() const {
    return pictureItem.SafeAcquire();
}

CMxfDataItem* CMxfOp1aMultitrackReader::GetDataItem() const {
    return dataItem.SafeAcquire();
}

CMxfSoundItem* CMxfOp1aMultitrackReader::GetSoundItem(int i) const {
    return i >= 0 && i < GetSoundItemCount() ? soundItems[static_cast<size_t>(i)].SafeAcquire() : nullptr;
}

CMxfSoundElement* CMxfOp1aMultitrackReader::GetSoundClip(int i) const {
    return i >= 0 && i < GetSoundClipCount() ? soundClips[static_cast<size_t>(i)].SafeAcquire() : nullptr;
}

CMxfEssenceContainer* CMxfOp1aMultitrackReader::NewEssenceContainer() {
    return new CMxfUnitEssenceContainer();
}

const MxfUL& CMxfOp1aMultitrackReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1A_MULTITRACK;
}

int CMxfOp1aMultitrackReader::AddSoundTrack(CMxfGenericSoundEssenceDescriptor* descriptor, uint32_t number) {
    MxfUL label;
    int result = descriptor->GetEssenceContainer(label);
    if (result < 0) return result;
    // A sound track file holds its sound in one clip: no content packages to find it in.
    if (MXF_GC_AES3_CLIP_ESSENCE_CONTAINER.Matches(label) ||
        MXF_GC_BWF_CLIP_ESSENCE_CONTAINER.Matches(label)) {
        CMxfSoundElement* made = nullptr;
        result = CMxfSoundElement::Create(descriptor, essenceContainers, made);
        RObject<CMxfSoundElement> clip(made);
        if (result >= 0) result = clip->SetElementTrackNumber(number);
        if (result < 0) return result;
        soundClips.push_back(clip);
        return RESULT_OK;
    }
    CMxfSoundItem* made = nullptr;
    result = CMxfSoundItem::Create(descriptor, made);
    RObject<CMxfSoundItem> item(made);
    if (result >= 0) result = item->SetElementTrackNumber(number);
    if (result < 0) return result;
    soundItems.push_back(item);
    return RESULT_OK;
}

int CMxfOp1aMultitrackReader::GetMaterialPackage() {
    static const char* const method = "CMxfOp1aMultitrackReader::GetMaterialPackage";
    char text[kTextSize];
    RObject<CMxfObjectList> metadata(GetPackageMetadata());
    if (metadata == nullptr) return RESULT_ERROR;
    RObject<CMxfMaterialPackage> package(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (package == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", method);
        return RESULT_ERROR;
    }
    materialPackage = package->GetPackage();
    int result = ReadTimeCodeTracks(metadata, package, method);
    if (result >= 0) result = ReadDescriptiveMetadata(metadata, package, method);
    if (result < 0) return result;

    RObject<CMxfSourcePackage> source(
        static_cast<CMxfSourcePackage*>(metadata->GetObject(CMxfSourcePackage::kType)));
    if (source == nullptr) {
        Console::SystemLog(1, "%s: missing source package\n", method);
        return RESULT_ERROR;
    }
    filePackage = source->GetPackage();
    result = ReadContainerData(metadata, filePackage, method, indexSid, bodySid);
    if (result < 0) return result;
    MxfUUID descriptorUid;
    result = source->GetDescriptor(descriptorUid);
    if (result < 0) return result;
    RObject<CMxfMultipleDescriptor> multiple = FindSet<CMxfMultipleDescriptor>(metadata, descriptorUid);
    RObject<CMxfFileDescriptor> single;
    if (multiple == nullptr) single = FindFamilySet<CMxfFileDescriptor>(metadata, descriptorUid);
    if (multiple == nullptr && single == nullptr) {
        Console::SystemLog(1, "%s: missing essence (multiple) descriptor %s\n", method,
                           descriptorUid.ToString(text, kTextSize));
        return RESULT_ERROR;
    }

    picture = MxfEssenceTrack();
    data = MxfEssenceTrack();
    sounds.clear();
    pictureItem = nullptr;
    dataItem = nullptr;
    soundItems.clear();
    soundClips.clear();
    int count = 0;
    result = source->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = source->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track = FindSet<CMxfTimelineTrack>(metadata, trackUid);
        if (track == nullptr) continue;
        unsigned int trackId = 0, trackNumber = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetTrackNumber(trackNumber);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = FindSet<CMxfSequence>(metadata, sequenceUid);
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", method, sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUL definition;
        int components = 0;
        result = sequence->GetDataDefinition(definition);
        if (result >= 0) result = sequence->GetStructuralComponentCount(components);
        if (result < 0) return result;
        bool hasClip = false;
        for (int c = 0; c < components && !hasClip; ++c) {
            MxfUUID componentUid;
            result = sequence->GetStructuralComponent(c, componentUid);
            if (result < 0) return result;
            hasClip = FindSet<CMxfSourceClip>(metadata, componentUid) != nullptr;
        }
        if (!hasClip) continue;
        RObject<CMxfFileDescriptor> essence = single;
        if (multiple != nullptr) {
            int subCount = 0;
            result = multiple->GetSubDescriptorCount(subCount);
            if (result < 0) return result;
            for (int s = 0; s < subCount && essence == nullptr; ++s) {
                MxfUUID subUid;
                result = multiple->GetSubDescriptor(s, subUid);
                if (result < 0) return result;
                RObject<CMxfFileDescriptor> sub = FindFamilySet<CMxfFileDescriptor>(metadata, subUid);
                unsigned int linked = 0;
                if (sub != nullptr && sub->GetLinkedTrack(linked) >= 0 && linked == trackId) essence = sub;
            }
        }
        if (essence == nullptr) {
            Console::SystemLog(2, "%s: track (%d) missing essence descriptor\n", method,
                               static_cast<int>(trackId));
            continue;
        }
        MxfEssenceTrack found;
        found.descriptor = essence;
        found.trackId = trackId;
        found.trackNumber = trackNumber;
        MxfRational rate;
        long long length = 0;
        if (DATA_ESSENCE_TRACK.Matches(definition)) {
            if (!essence->IsType(CMxfGenericDataEssenceDescriptor::kFamilyType)) return RESULT_TYPE_MISMATCH;
            CMxfDataItem* made = nullptr;
            result = CMxfDataItem::Create(
                static_cast<CMxfGenericDataEssenceDescriptor*>(essence.ObjectPointer()), made);
            RObject<CMxfDataItem> item(made);
            if (result >= 0) result = item->SetElementTrackNumber(trackNumber);
            if (result < 0) return result;
            data = found;
            dataItem = item;
            Console::SystemLog(4, "%s: data track (%d)\n", method, static_cast<int>(trackId));
        } else if (PICTURE_ESSENCE_TRACK.Matches(definition)) {
            result = track->GetEditRate(rate);
            if (result >= 0) result = sequence->GetDuration(length);
            if (result < 0) return result;
            editRate = rate;
            duration = length < 0 ? 0 : length;
            if (!essence->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType))
                return RESULT_TYPE_MISMATCH;
            CMxfPictureItem* made = nullptr;
            result = CMxfPictureItem::Create(
                static_cast<CMxfGenericPictureEssenceDescriptor*>(essence.ObjectPointer()), made);
            RObject<CMxfPictureItem> item(made);
            if (result >= 0) result = item->SetElementTrackNumber(trackNumber);
            if (result < 0) return result;
            picture = found;
            pictureItem = item;
            Console::SystemLog(4, "%s: picture track (%d)\n", method, static_cast<int>(trackId));
        } else if (SOUND_ESSENCE_TRACK.Matches(definition)) {
            result = track->GetEditRate(rate);
            if (result >= 0) result = sequence->GetDuration(length);
            if (result < 0) return result;
            if (editRate.numerator == 0 && editRate.denominator == 0) editRate = rate;
            if (duration == 0) duration = length < 0 ? 0 : length;
            if (!essence->IsType(CMxfGenericSoundEssenceDescriptor::kFamilyType)) return RESULT_TYPE_MISMATCH;
            auto* sound = static_cast<CMxfGenericSoundEssenceDescriptor*>(essence.ObjectPointer());
            if ((result = AddSoundTrack(sound, trackNumber)) < 0) return result;
            sounds.push_back(found);
            Console::SystemLog(4, "%s: sound track (%d)\n", method, static_cast<int>(trackId));
        }
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
