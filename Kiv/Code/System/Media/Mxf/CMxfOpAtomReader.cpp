#include "Media/Mxf/CMxfOpAtomReader.h"

#include "CStream.h"
#include "Console.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kTextSize = 64;
const char* const kMethod = "CMxfOpAtomReader::GetMaterialPackage";

template <typename T> RObject<T> FindSet(CMxfObjectList* metadata, uint32_t type, const MxfUUID& instance) {
    return RObject<T>(static_cast<T*>(metadata->GetMetadataSet(type, instance)));
}

// The first component of the sequence that is a set of the given class; the
// last id looked up is left in last.
template <typename T>
int FindComponent(CMxfObjectList* metadata, CMxfSequence* sequence, RObject<T>& found, MxfUUID& last) {
    int count = 0;
    int result = sequence->GetStructuralComponentCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        result = sequence->GetStructuralComponent(i, last);
        if (result < 0) return result;
        found = FindSet<T>(metadata, T::kType, last);
        if (found != nullptr) break;
    }
    return RESULT_OK;
}

} // namespace

CMxfOpAtomReader::CMxfOpAtomReader(CMxfOpAtomReaderPackage* owner, CStream* file)
    : package(owner), stream(AddReference(file)) {}

CMxfOpAtomReader::CMxfOpAtomReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* essence,
                                   CMxfEssenceElement* made)
    : package(file.package), stream(AddReference(file.stream)), descriptor(AddReference(essence)),
      element(AddReference(made)) {
    CopyReaderState(file);
}

CMxfEssenceElement* CMxfOpAtomReader::GetEssenceElement() const {
    return element.SafeAcquire();
}

CMxfOpAtomPictureReader::CMxfOpAtomPictureReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                                                 CMxfPictureElement* made)
    : CMxfOpAtomReader(file, descriptor, made) {}

CMxfPictureElement* CMxfOpAtomPictureReader::GetPictureElement() const {
    return static_cast<CMxfPictureElement*>(element.SafeAcquire());
}

CMxfOpAtomSoundReader::CMxfOpAtomSoundReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                                             CMxfSoundElement* made, uint32_t track)
    : CMxfOpAtomReader(file, descriptor, made), trackId(track) {}

CMxfSoundElement* CMxfOpAtomSoundReader::GetSoundElement() const {
    return static_cast<CMxfSoundElement*>(element.SafeAcquire());
}

CMxfOpAtomDataReader::CMxfOpAtomDataReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                                           CMxfDataElement* made)
    : CMxfOpAtomReader(file, descriptor, made) {}

CMxfDataElement* CMxfOpAtomDataReader::GetDataElement() const {
    return static_cast<CMxfDataElement*>(element.SafeAcquire());
}

CMxfOpAtomReader::~CMxfOpAtomReader() {
    if (stream != nullptr) stream->Release();
}

const MxfUL& CMxfOpAtomReader::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE;
}

CStream* CMxfOpAtomReader::GetStream() const {
    return AddReference(stream);
}

CMxfFileDescriptor* CMxfOpAtomReader::GetEssenceDescriptor() const {
    return AddReference(descriptor.ObjectPointer());
}

CMxfEssenceContainer* CMxfOpAtomReader::NewEssenceContainer() {
    // An atom file's body is one clip, whatever wrapping its label names:
    // ffmpeg labels its clips as frame wrapped.
    return descriptor != nullptr ? new CMxfClipEssenceContainer() : nullptr;
}

MxfUL CMxfOpAtomReader::GetEssenceContainer() const {
    MxfUL label;
    if (descriptor == nullptr || descriptor->GetEssenceContainer(label) < 0) return MxfUL();
    return label;
}

int CMxfOpAtomReader::GetMaterialPackage() {
    if (headerPartition == nullptr || headerPartition->GetHeaderByteCount() <= 0) return RESULT_ERROR;
    RObject<CMxfObjectList> metadata(headerPartition->GetHeaderMetadata());
    RObject<CMxfMaterialPackage> material(
        static_cast<CMxfMaterialPackage*>(metadata->GetObject(CMxfMaterialPackage::kType)));
    if (material == nullptr) {
        Console::SystemLog(1, "%s: missing material package\n", kMethod);
        return RESULT_ERROR;
    }
    materialPackage = material->GetPackage();
    char text[kTextSize];
    int count = 0;
    int result = material->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = material->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfGenericTrack> track =
            FindSet<CMxfGenericTrack>(metadata, CMxfGenericTrack::kFamilyType, trackUid);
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
        // Edit rates belong to timeline tracks; other tracks give none.
        MxfRational rate;
        if (track->IsType(CMxfTimelineTrack::kType)) {
            result = static_cast<CMxfTimelineTrack*>(track.ObjectPointer())->GetEditRate(rate);
            if (result < 0) return result;
        }
        MxfUUID last;
        if (TIMECODE_12M_TRACK.Matches(definition) || AAF_TIMECODE_12M_TRACK.Matches(definition)) {
            RObject<CMxfTimeCodeComponent> component;
            result = FindComponent(metadata, sequence, component, last);
            if (result < 0) return result;
            if (component == nullptr) {
                Console::SystemLog(2, "%s: missing time code component %s\n", kMethod,
                                   last.ToString(text, kTextSize));
                continue;
            }
            unsigned short base = 0;
            long long start = 0;
            bool dropFrame = false;
            result = component->GetTimeCodeBase(base);
            if (result >= 0) result = component->GetStartingTimeCode(start);
            if (result >= 0) result = component->GetDropFrame(dropFrame);
            if (result < 0) return result;
            startingTimeCode = CTimeCode(rate.numerator, rate.denominator, base, dropFrame);
            startingTimeCode = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(start)));
            char code[CTimeCode::TextLength];
            Console::SystemLog(4, "%s: time code track (%d): %s\n", kMethod, static_cast<int>(trackId),
                               startingTimeCode.ToString(code, ';'));
            continue;
        }
        RObject<CMxfSourceClip> clip;
        result = FindComponent(metadata, sequence, clip, last);
        if (result < 0) return result;
        if (clip == nullptr) {
            Console::SystemLog(2, "%s: missing source clip %s\n", kMethod, last.ToString(text, kTextSize));
            continue;
        }
        MxfUMID sourceId;
        result = clip->GetSourcePackage(sourceId);
        if (result < 0) return result;
        RObject<CMxfSourcePackage> source(
            static_cast<CMxfSourcePackage*>(metadata->GetPackage(CMxfSourcePackage::kType, sourceId)));
        if (source == nullptr) continue;
        filePackage = source->GetPackage();
        editRate = rate;
        long long length = 0;
        result = sequence->GetDuration(length);
        if (result < 0) return result;
        duration = length < 0 ? 0 : length;
        long long clipLength = 0;
        if (clip->GetDuration(clipLength) >= 0 && clipLength > 0 && clipLength < duration)
            duration = clipLength;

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
        RObject<CMxfFileDescriptor> essence =
            FindSet<CMxfFileDescriptor>(metadata, CMxfFileDescriptor::kFamilyType, descriptorUid);
        if (essence == nullptr) {
            Console::SystemLog(2, "%s: missing descriptor %s\n", kMethod,
                               descriptorUid.ToString(text, kTextSize));
            continue;
        }
        // The essence element of the track's kind; a descriptor of another
        // family or a kind the factories do not know ends the file.
        RObject<CValueList<MxfUL>> labels(GetEssenceContainers());
        if (PICTURE_ESSENCE_TRACK.Matches(definition) || AAF_PICTURE_ESSENCE_TRACK.Matches(definition)) {
            Console::SystemLog(4, "%s: picture track (%d)\n", kMethod, static_cast<int>(trackId));
            if (!essence->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType))
                return RESULT_NOT_SUPPORTED;
            CMxfPictureElement* made = nullptr;
            result = CMxfPictureElement::Create(
                static_cast<CMxfGenericPictureEssenceDescriptor*>(essence.ObjectPointer()), labels, made);
            RObject<CMxfPictureElement> picture(made);
            if (result < 0) return result;
            package->picture = new CMxfOpAtomPictureReader(*this, essence, picture);
        } else if (SOUND_ESSENCE_TRACK.Matches(definition) || AAF_SOUND_ESSENCE_TRACK.Matches(definition)) {
            Console::SystemLog(4, "%s: sound track (%d)\n", kMethod, static_cast<int>(trackId));
            if (!essence->IsType(CMxfGenericSoundEssenceDescriptor::kFamilyType)) return RESULT_NOT_SUPPORTED;
            CMxfSoundElement* made = nullptr;
            result = CMxfSoundElement::Create(
                static_cast<CMxfGenericSoundEssenceDescriptor*>(essence.ObjectPointer()), labels, made);
            RObject<CMxfSoundElement> sound(made);
            if (result < 0) return result;
            package->sounds.emplace_back(new CMxfOpAtomSoundReader(*this, essence, sound, trackId));
        } else if (DATA_ESSENCE_TRACK.Matches(definition)) {
            Console::SystemLog(4, "%s: data track (%d)\n", kMethod, static_cast<int>(trackId));
            if (!essence->IsType(CMxfGenericDataEssenceDescriptor::kFamilyType)) return RESULT_NOT_SUPPORTED;
            CMxfDataElement* made = nullptr;
            result = CMxfDataElement::Create(
                static_cast<CMxfGenericDataEssenceDescriptor*>(essence.ObjectPointer()), labels, made);
            RObject<CMxfDataElement> data(made);
            if (result < 0) return result;
            package->data = new CMxfOpAtomDataReader(*this, essence, data);
        } else {
            Console::SystemLog(4, "%s: essence track (%d)\n", kMethod, static_cast<int>(trackId));
        }
    }
    return RESULT_OK;
}

int CMxfOpAtomReaderPackage::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfOpAtomReader> reader(new CMxfOpAtomReader(this, stream));
    const int result = reader->ReadHeaderMetadata(stream);
    if (result < 0) return result;
    // Ordered by Track ID whatever order the files came in.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < sounds.size(); ++i) {
            const int32_t difference =
                static_cast<int32_t>(sounds[i - 1]->GetTrackId() - sounds[i]->GetTrackId());
            if (difference > 0) {
                std::swap(sounds[i - 1], sounds[i]);
                swapped = true;
            }
        }
    }
    return RESULT_OK;
}

CMxfOpAtomPictureReader* CMxfOpAtomReaderPackage::GetPictureTrack() const {
    return AddReference(picture.ObjectPointer());
}

CMxfOpAtomDataReader* CMxfOpAtomReaderPackage::GetDataTrack() const {
    return AddReference(data.ObjectPointer());
}

CMxfOpAtomSoundReader* CMxfOpAtomReaderPackage::GetSoundTrack(int index) const {
    if (index < 0 || index >= GetSoundTrackCount()) return nullptr;
    return AddReference(sounds[static_cast<size_t>(index)].ObjectPointer());
}

} // namespace Orvelle::Kiv
