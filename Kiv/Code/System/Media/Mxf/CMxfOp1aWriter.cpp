#include "Media/Mxf/CMxfOp1aWriter.h"

#include "CList.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

int MxfEssenceStreamOffset(CMxfPartition* partition, int64_t& offset) {
    if (partition == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_NULL_POINTER;
    offset = partition->GetBodyOffset() + container->GetSize();
    return RESULT_OK;
}

void MxfSetPictureEntry(MxfIndexEntry& entry, int pictureType, int8_t displayOffset, uint8_t intraFlags) {
    entry.ReorderOffset = displayOffset;
    entry.TemporalOffset = 0;
    switch (pictureType) {
    case 0:
        entry.KeyFrameOffset = 0;
        entry.Flags = intraFlags;
        break;
    case 1:
    case 2:
        if (entry.KeyFrameOffset > INT8_MIN) --entry.KeyFrameOffset;
        entry.Flags = pictureType == 1 ? 0x20 : 0x30;
        break;
    default:
        break;
    }
}

CMxfOp1aWriter::CMxfOp1aWriter(CMxfEssenceElement* essence) : element(AddReference(essence)) {}

CMxfOp1aWriter::~CMxfOp1aWriter() = default;

MxfUL CMxfOp1aWriter::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1A_UNITRACK;
}

MxfRational CMxfOp1aWriter::GetEditRate() {
    return element->GetSampleRate();
}

int CMxfOp1aWriter::GetEssenceContainers(CValueList<MxfUL>* labels) {
    if (labels == nullptr) return RESULT_ARGUMENT_NULL;
    labels->Clear();
    return labels->AddValue(element->GetEssenceContainer());
}

CMxfEssenceContainer* CMxfOp1aWriter::NewEssenceContainer() {
    return element->NewEssenceContainer();
}

CMxfEssenceElement* CMxfOp1aWriter::GetEssenceElement() const {
    return element.SafeAcquire();
}

MxfUL CMxfOp1aWriter::GetEssenceContainer() const {
    return element->GetEssenceContainer();
}

int CMxfOp1aWriter::AddDeltaEntries(CMxfIndexTableSegment* segment) {
    if (segment == nullptr) return RESULT_ARGUMENT_NULL;
    MxfDeltaEntry delta;
    delta.PosTableIndex = element->IsTemporallyReordered() ? -1 : 0;
    int result = segment->SetSliceCount(0);
    if (result >= 0) result = segment->AddDeltaEntry(delta);
    if (result < 0) return result;
    const int64_t size = element->IsVariableSize() ? 0 : element->GetSize(GetKeyAlignmentGrid());
    if (size < 0 || size > UINT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return segment->SetEditUnitByteCount(static_cast<unsigned int>(size));
}

int CMxfOp1aWriter::AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                              CMxfSourcePackage* file, CMxfSourcePackage* tape) {
    if (objects == nullptr || material == nullptr || file == nullptr) return RESULT_ARGUMENT_NULL;
    const MxfUL definition = element->GetDataDefinition();
    const MxfRational rate = GetEditRate();
    const int64_t length = GetDuration();
    const CTimeCode start = GetStartingTimeCode();
    const bool timed = PICTURE_ESSENCE_TRACK.Matches(definition) || DATA_ESSENCE_TRACK.Matches(definition);
    const uint32_t id = timed ? 2 : 1;

    int result = RESULT_OK;
    if (timed) {
        result = AddTimeCodeTrack(objects, material, 1, rate, length, start);
        if (result >= 0 && tape != nullptr) result = AddTimeCodeTrack(objects, tape, 1, rate, length, start);
        if (result < 0) return result;
    }
    CMxfSourceClip* made = nullptr;
    result = AddSourceClipTrack(objects, material, id, element->GetEssenceTrackNumber(), definition, rate, 0,
                                length, made);
    RObject<CMxfSourceClip> played(made);
    if (result >= 0) result = played->SetSourcePackage(GetFileSource());
    if (result >= 0) result = played->SetSourceTrack(id);
    if (result >= 0 && tape != nullptr) {
        made = nullptr;
        result = AddSourceClipTrack(objects, tape, id, 0, definition, rate, 0, length, made);
        RObject<CMxfSourceClip> recorded(made);
    }
    if (result >= 0 && timed) result = AddTimeCodeTrack(objects, file, 1, rate, length, start);
    made = nullptr;
    if (result >= 0)
        result = AddSourceClipTrack(objects, file, id, element->GetElementTrackNumber(), definition, rate, 0,
                                    length, made);
    RObject<CMxfSourceClip> stored(made);
    if (result < 0) return result;

    CMxfFileDescriptor* built = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    result = element->NewEssenceDescriptor(GetTimestamp(), primer, built, subs);
    RObject<CMxfFileDescriptor> descriptor(built);
    RObject<CList<CMxfSubDescriptor>> held(subs);
    if (result < 0) return result;
    if (descriptor == nullptr) return RESULT_NULL_POINTER;
    if (held != nullptr)
        for (int i = 0; i < held->GetCount(); ++i) {
            RObject<CMxfSubDescriptor> sub(held->Get(i));
            objects->Add(sub);
        }
    result = descriptor->SetEssenceContainer(element->GetEssenceContainer());
    if (result >= 0) result = descriptor->SetContainerDuration(length);
    if (result >= 0) result = file->SetDescriptor(descriptor->GetInstance());
    if (result < 0) return result;
    objects->Add(descriptor);
    if (tape != nullptr) {
        result = stored->SetSourcePackage(GetTapeSource());
        if (result >= 0) result = stored->SetSourceTrack(id);
    }
    return result;
}

CMxfOp1aPictureWriter::CMxfOp1aPictureWriter(CMxfPictureElement* element)
    : CMxfOp1aWriter(element), picture(AddReference(element)) {}

CMxfOp1aPictureWriter::~CMxfOp1aPictureWriter() = default;

int CMxfOp1aPictureWriter::WriteSample(CStream* stream, CMxfPartition* partition, CMxfPictureSample* sample) {
    if (stream == nullptr || partition == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    int result = MxfEssenceStreamOffset(partition, current.StreamOffset);
    if (result < 0) return result;
    MxfSetPictureEntry(current, sample->GetPictureType(), sample->GetDisplayOffset(), 0x00);
    result = AddIndexEntry(current);
    if (result >= 0) result = picture->SetEssenceSample(sample);
    if (result >= 0) result = picture->Write(stream, partition);
    return result;
}

CMxfOp1aSoundWriter::CMxfOp1aSoundWriter(CMxfSoundElement* element)
    : CMxfOp1aWriter(element), sound(AddReference(element)) {}

CMxfOp1aSoundWriter::~CMxfOp1aSoundWriter() = default;

int CMxfOp1aSoundWriter::WriteSample(CStream* stream, CMxfPartition* partition, CMxfSoundSample* sample) {
    if (stream == nullptr || partition == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    int result = RESULT_OK;
    if (sound->IsVariableSize()) {
        result = MxfEssenceStreamOffset(partition, current.StreamOffset);
        if (result >= 0) result = AddIndexEntry(current);
    }
    if (result >= 0) result = sound->SetEssenceSample(sample);
    if (result >= 0) result = sound->Write(stream, partition);
    return result;
}

} // namespace Orvelle::Kiv
