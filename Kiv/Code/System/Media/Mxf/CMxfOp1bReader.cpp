#include "Media/Mxf/CMxfOp1bReader.h"

#include "CString.h"
#include "Console.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kTextSize = 64;

template <typename T> RObject<T> FindSet(CMxfObjectList* metadata, uint32_t type, const MxfUUID& instance) {
    return RObject<T>(static_cast<T*>(metadata->GetMetadataSet(type, instance)));
}

template <typename T> int FindComponent(CMxfObjectList* metadata, CMxfSequence* sequence, RObject<T>& found) {
    int count = 0;
    int result = sequence->GetStructuralComponentCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count && found == nullptr; ++i) {
        MxfUUID uid;
        result = sequence->GetStructuralComponent(i, uid);
        if (result < 0) return result;
        found = FindSet<T>(metadata, T::kType, uid);
    }
    return RESULT_OK;
}

MxfUL ContainerOf(CMxfFileDescriptor* descriptor) {
    MxfUL label;
    if (descriptor == nullptr || descriptor->GetEssenceContainer(label) < 0) return MxfUL();
    return label;
}

// The element of the descriptor's kind: 1 picture, 2 sound, 3 data; 0 and
// RESULT_TYPE_MISMATCH for a descriptor of no essence kind.
int MakeElement(CMxfFileDescriptor* essence, CValueList<MxfUL>* containers, RObject<CMxfEssenceElement>& element,
                int& kind) {
    kind = 0;
    if (essence->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType)) {
        kind = 1;
        CMxfPictureElement* made = nullptr;
        const int result = CMxfPictureElement::Create(static_cast<CMxfGenericPictureEssenceDescriptor*>(essence),
                                                      containers, made);
        element = made;
        return result;
    }
    if (essence->IsType(CMxfGenericSoundEssenceDescriptor::kFamilyType)) {
        kind = 2;
        CMxfSoundElement* made = nullptr;
        const int result = CMxfSoundElement::Create(static_cast<CMxfGenericSoundEssenceDescriptor*>(essence),
                                                    containers, made);
        element = made;
        return result;
    }
    if (essence->IsType(CMxfGenericDataEssenceDescriptor::kFamilyType)) {
        kind = 3;
        CMxfDataElement* made = nullptr;
        const int result =
            CMxfDataElement::Create(static_cast<CMxfGenericDataEssenceDescriptor*>(essence), containers, made);
        element = made;
        return result;
    }
    return RESULT_TYPE_MISMATCH;
}

} // namespace

CMxfOp1bInternalPackage::CMxfOp1bInternalPackage(const MxfUMID& package, const MxfRational& rate,
                                                 int64_t length, uint32_t index, uint32_t body,
                                                 CMxfFileDescriptor* essence, CMxfEssenceElement* made)
    : filePackage(package), editRate(rate), duration(length), indexSid(index), bodySid(body),
      descriptor(AddReference(essence)), element(AddReference(made)) {}

int CMxfOp1bInternalPackage::Create(const MxfUMID& package, const MxfRational& rate, int64_t length,
                                    uint32_t index, uint32_t body, CMxfFileDescriptor* essence,
                                    CValueList<MxfUL>* containers, CMxfOp1bInternalPackage*& track) {
    track = nullptr;
    if (essence == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceElement> element;
    int kind = 0;
    const int result = MakeElement(essence, containers, element, kind);
    if (result < 0) return result;
    if (kind == 1)
        track = new CMxfOp1bInternalPicture(package, rate, length, index, body, essence,
                                            static_cast<CMxfPictureElement*>(element.ObjectPointer()));
    else if (kind == 2)
        track = new CMxfOp1bInternalSound(package, rate, length, index, body, essence,
                                          static_cast<CMxfSoundElement*>(element.ObjectPointer()));
    else
        track = new CMxfOp1bInternalData(package, rate, length, index, body, essence,
                                         static_cast<CMxfDataElement*>(element.ObjectPointer()));
    return RESULT_OK;
}

CMxfOp1bInternalPackage::~CMxfOp1bInternalPackage() = default;

CMxfFileDescriptor* CMxfOp1bInternalPackage::GetEssenceDescriptor() const {
    return AddReference(descriptor.ObjectPointer());
}

MxfUL CMxfOp1bInternalPackage::GetEssenceContainer() const {
    if (element != nullptr) return element->GetEssenceContainer();
    return ContainerOf(descriptor);
}

CMxfOp1bInternalPicture::CMxfOp1bInternalPicture(const MxfUMID& package, const MxfRational& rate, int64_t length,
                                                 uint32_t index, uint32_t body, CMxfFileDescriptor* essence,
                                                 CMxfPictureElement* element)
    : CMxfOp1bInternalPackage(package, rate, length, index, body, essence, element) {}

CMxfPictureElement* CMxfOp1bInternalPicture::GetPictureElement() const {
    return static_cast<CMxfPictureElement*>(Element());
}

CMxfOp1bInternalSound::CMxfOp1bInternalSound(const MxfUMID& package, const MxfRational& rate, int64_t length,
                                             uint32_t index, uint32_t body, CMxfFileDescriptor* essence,
                                             CMxfSoundElement* element)
    : CMxfOp1bInternalPackage(package, rate, length, index, body, essence, element) {}

CMxfSoundElement* CMxfOp1bInternalSound::GetSoundElement() const {
    return static_cast<CMxfSoundElement*>(Element());
}

CMxfOp1bInternalData::CMxfOp1bInternalData(const MxfUMID& package, const MxfRational& rate, int64_t length,
                                           uint32_t index, uint32_t body, CMxfFileDescriptor* essence,
                                           CMxfDataElement* element)
    : CMxfOp1bInternalPackage(package, rate, length, index, body, essence, element) {}

CMxfDataElement* CMxfOp1bInternalData::GetDataElement() const {
    return static_cast<CMxfDataElement*>(Element());
}

CMxfOp1bExternalPackage::CMxfOp1bExternalPackage(CString* url, CMxfFileDescriptor* essence,
                                                 CMxfEssenceElement* made)
    : location(AddReference(url)), descriptor(AddReference(essence)), element(AddReference(made)) {}

CMxfOp1bExternalPackage::~CMxfOp1bExternalPackage() = default;

int CMxfOp1bExternalPackage::Create(CString* url, CMxfFileDescriptor* essence, CValueList<MxfUL>* containers,
                                    CMxfOp1bExternalPackage*& track) {
    track = nullptr;
    if (essence == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceElement> element;
    int kind = 0;
    if (MakeElement(essence, containers, element, kind) < 0) element = nullptr;
    if (kind == 0)
        track = new CMxfOp1bExternalPackage(url, essence, nullptr);
    else if (kind == 1)
        track = new CMxfOp1bExternalPicture(url, essence, static_cast<CMxfPictureElement*>(element.ObjectPointer()));
    else if (kind == 2)
        track = new CMxfOp1bExternalSound(url, essence, static_cast<CMxfSoundElement*>(element.ObjectPointer()));
    else
        track = new CMxfOp1bExternalData(url, essence, static_cast<CMxfDataElement*>(element.ObjectPointer()));
    return RESULT_OK;
}

CString* CMxfOp1bExternalPackage::GetLocation() const {
    return AddReference(location.ObjectPointer());
}

CMxfFileDescriptor* CMxfOp1bExternalPackage::GetEssenceDescriptor() const {
    return AddReference(descriptor.ObjectPointer());
}

MxfUL CMxfOp1bExternalPackage::GetEssenceContainer() const {
    return ContainerOf(descriptor);
}

CMxfOp1bExternalPicture::CMxfOp1bExternalPicture(CString* url, CMxfFileDescriptor* essence,
                                                 CMxfPictureElement* element)
    : CMxfOp1bExternalPackage(url, essence, element) {}

CMxfPictureElement* CMxfOp1bExternalPicture::GetPictureElement() const {
    return static_cast<CMxfPictureElement*>(Element());
}

CMxfOp1bExternalSound::CMxfOp1bExternalSound(CString* url, CMxfFileDescriptor* essence, CMxfSoundElement* element)
    : CMxfOp1bExternalPackage(url, essence, element) {}

CMxfSoundElement* CMxfOp1bExternalSound::GetSoundElement() const {
    return static_cast<CMxfSoundElement*>(Element());
}

CMxfOp1bExternalData::CMxfOp1bExternalData(CString* url, CMxfFileDescriptor* essence, CMxfDataElement* element)
    : CMxfOp1bExternalPackage(url, essence, element) {}

CMxfDataElement* CMxfOp1bExternalData::GetDataElement() const {
    return static_cast<CMxfDataElement*>(Element());
}

template <typename Package> bool CMxfOp1bTracks<Package>::AddTrack(const MxfUL& definition, Package* track) {
    RObject<Package> held(track);
    if (DATA_ESSENCE_TRACK.Matches(definition))
        data = held;
    else if (PICTURE_ESSENCE_TRACK.Matches(definition))
        picture = held;
    else if (SOUND_ESSENCE_TRACK.Matches(definition))
        sounds.push_back(held);
    else
        return false;
    return true;
}

template class CMxfOp1bTracks<CMxfOp1bInternalPackage>;
template class CMxfOp1bTracks<CMxfOp1bExternalPackage>;

const MxfUL& CMxfOp1bInternalReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_STREAM_INTERNAL;
}

CMxfEssenceContainer* CMxfOp1bInternalReader::NewEssenceContainer() {
    return new CMxfUnitEssenceContainer();
}

int CMxfOp1bInternalReader::GetMaterialPackage() {
    static const char* const method = "CMxfOp1bInternalReader::GetMaterialPackage";
    char text[kTextSize];
    RObject<CMxfObjectList> metadata(GetPackageMetadata());
    if (metadata == nullptr) return RESULT_ERROR;
    RObject<CMxfMaterialPackage> material(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (material == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", method);
        return RESULT_ERROR;
    }
    materialPackage = material->GetPackage();
    int result = ReadTimeCodeTracks(metadata, material, method);
    if (result >= 0) result = ReadDescriptiveMetadata(metadata, material, method);
    if (result < 0) return result;
    ClearTracks();
    RObject<CMxfObjectList> containers(metadata->GetObjects(CMxfEssenceContainerData::kType));
    int count = 0;
    result = material->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = material->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track =
            FindSet<CMxfTimelineTrack>(metadata, CMxfTimelineTrack::kType, trackUid);
        if (track == nullptr) continue;
        unsigned int trackId = 0, trackNumber = 0;
        MxfRational rate;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetTrackNumber(trackNumber);
        if (result >= 0) result = track->GetEditRate(rate);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = FindSet<CMxfSequence>(metadata, CMxfSequence::kType, sequenceUid);
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", method, sequenceUid.ToString(text, kTextSize));
            continue;
        }
        long long length = 0;
        MxfUL definition;
        result = sequence->GetDuration(length);
        if (result >= 0) result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        if (length < 0) length = 0;
        if (!PICTURE_ESSENCE_TRACK.Matches(definition) && !SOUND_ESSENCE_TRACK.Matches(definition) &&
            !DATA_ESSENCE_TRACK.Matches(definition))
            continue;
        RObject<CMxfSourceClip> clip;
        result = FindComponent(metadata, sequence, clip);
        if (result < 0) return result;
        if (clip == nullptr) {
            Console::SystemLog(2, "%s: missing source clip %s\n", method,
                               sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUMID sourceId;
        result = clip->GetSourcePackage(sourceId);
        if (result < 0) return result;
        RObject<CMxfSourcePackage> source(
            static_cast<CMxfSourcePackage*>(metadata->GetPackage(CMxfSourcePackage::kType, sourceId)));
        if (source == nullptr) {
            Console::SystemLog(2, "%s: missing source package %s\n", method,
                               sourceId.GetMaterial().ToString(text, kTextSize));
            continue;
        }
        RObject<CMxfEssenceContainerData> container;
        for (int c = 0; c < containers->GetCount() && container == nullptr; ++c) {
            RObject<CMxfEssenceContainerData> candidate(
                static_cast<CMxfEssenceContainerData*>(containers->Get(c)));
            MxfUMID linked;
            if (candidate != nullptr && candidate->GetLinkedPackage(linked) >= 0 && linked == sourceId)
                container = candidate;
        }
        if (container == nullptr) {
            Console::SystemLog(2, "%s: missing essence container data for package %s\n", method,
                               sourceId.GetMaterial().ToString(text, kTextSize));
            continue;
        }
        unsigned int index = 0, body = 0;
        result = container->GetIndexStream(index);
        if (result >= 0) result = container->GetBodyStream(body);
        if (result < 0) return result;
        MxfUUID descriptorUid;
        result = source->GetDescriptor(descriptorUid);
        if (result < 0) return result;
        RObject<CMxfFileDescriptor> essence =
            FindSet<CMxfFileDescriptor>(metadata, CMxfFileDescriptor::kFamilyType, descriptorUid);
        if (essence == nullptr) {
            Console::SystemLog(2, "%s: missing descriptor %s\n", method,
                               descriptorUid.ToString(text, kTextSize));
            continue;
        }
        CMxfOp1bInternalPackage* made = nullptr;
        result = CMxfOp1bInternalPackage::Create(sourceId, rate, length, index, body, essence,
                                                 essenceContainers, made);
        if (result < 0) return result;
        AddTrack(definition, made);
        Console::SystemLog(4, "%s: %s track (%d)\n", method,
                           PICTURE_ESSENCE_TRACK.Matches(definition) ? "picture"
                           : SOUND_ESSENCE_TRACK.Matches(definition) ? "sound"
                                                                     : "data",
                           static_cast<int>(trackId));
    }
    return RESULT_OK;
}

const MxfUL& CMxfOp1bExternalReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_NONSTREAM_EXTERNAL;
}

int CMxfOp1bExternalReader::GetMaterialPackage() {
    static const char* const method = "CMxfOp1bExternalReader::GetMaterialPackage";
    char text[kTextSize];
    // The header's metadata, whatever the footer holds.
    if (headerPartition == nullptr || headerPartition->GetHeaderByteCount() <= 0) return RESULT_ERROR;
    RObject<CMxfObjectList> metadata(headerPartition->GetHeaderMetadata());
    RObject<CMxfMaterialPackage> material(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (material == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", method);
        return RESULT_ERROR;
    }
    materialPackage = material->GetPackage();
    ClearTracks();
    int count = 0;
    int result = material->GetTrackCount(count);
    if (result < 0) return result;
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
            Console::SystemLog(2, "%s: missing sequence %s\n", method, sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUL definition;
        result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        if (TIMECODE_12M_TRACK.Matches(definition)) {
            RObject<CMxfTimeCodeComponent> component;
            result = FindComponent(metadata, sequence, component);
            if (result < 0) return result;
            if (component == nullptr) {
                Console::SystemLog(2, "%s: missing time code component %s\n", method,
                                   sequenceUid.ToString(text, kTextSize));
                continue;
            }
            MxfRational rate;
            result = track->GetEditRate(rate);
            if (result >= 0) result = SetStartingTimeCode(rate, component);
            if (result < 0) return result;
            char code[CTimeCode::TextLength];
            Console::SystemLog(4, "%s: time code track (%d): %s\n", method, static_cast<int>(trackId),
                               startingTimeCode.ToString(code, ';'));
            continue;
        }
        RObject<CMxfSourceClip> clip;
        result = FindComponent(metadata, sequence, clip);
        if (result < 0) return result;
        if (clip == nullptr) {
            Console::SystemLog(2, "%s: missing source clip %s\n", method,
                               sequenceUid.ToString(text, kTextSize));
            continue;
        }
        MxfUMID sourceId;
        result = clip->GetSourcePackage(sourceId);
        if (result < 0) return result;
        RObject<CMxfSourcePackage> source(
            static_cast<CMxfSourcePackage*>(metadata->GetPackage(CMxfSourcePackage::kType, sourceId)));
        if (source == nullptr) {
            Console::SystemLog(2, "%s: missing source package %s\n", method,
                               sourceId.GetMaterial().ToString(text, kTextSize));
            continue;
        }
        MxfUUID descriptorUid;
        result = source->GetDescriptor(descriptorUid);
        if (result < 0) return result;
        RObject<CMxfFileDescriptor> essence =
            FindSet<CMxfFileDescriptor>(metadata, CMxfFileDescriptor::kFamilyType, descriptorUid);
        if (essence == nullptr) {
            Console::SystemLog(2, "%s: missing descriptor %s\n", method,
                               descriptorUid.ToString(text, kTextSize));
            continue;
        }
        int locators = 0;
        // A descriptor without locators has no location.
        if (essence->GetLocatorCount(locators) < 0) locators = 0;
        RObject<CString> location;
        for (int l = 0; l < locators; ++l) {
            MxfUUID locatorUid;
            result = essence->GetLocator(l, locatorUid);
            if (result < 0) return result;
            RObject<CMxfNetworkLocator> locator =
                FindSet<CMxfNetworkLocator>(metadata, CMxfNetworkLocator::kType, locatorUid);
            if (locator == nullptr) {
                Console::SystemLog(1, "%s: missing locator %s\n", method,
                                   locatorUid.ToString(text, kTextSize));
                return RESULT_ERROR;
            }
            RObject<CString> url;
            result = locator->GetUrl(url);
            if (result < 0) return result;
            location = url;
        }
        const char* kind = PICTURE_ESSENCE_TRACK.Matches(definition) ? "picture"
                           : SOUND_ESSENCE_TRACK.Matches(definition) ? "sound"
                                                                     : "data";
        CMxfOp1bExternalPackage* made = nullptr;
        if ((result = CMxfOp1bExternalPackage::Create(location, essence, essenceContainers, made)) < 0)
            return result;
        if (AddTrack(definition, made))
            Console::SystemLog(4, "%s: %s track (%d) '%s'\n", method, kind, static_cast<int>(trackId),
                               location != nullptr ? location->GetChars() : "(null)");
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
