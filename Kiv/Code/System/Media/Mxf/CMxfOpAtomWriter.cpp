#include "Media/Mxf/CMxfOpAtomWriter.h"

#include "CList.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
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

CMxfOpAtomWriter::CMxfOpAtomWriter(CMxfOpAtomWriterPackage* owner, CMxfEssenceElement* essence)
    : package(owner), element(AddReference(essence)) {}

CMxfOpAtomWriter::~CMxfOpAtomWriter() = default;

MxfUL CMxfOpAtomWriter::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE;
}

uint32_t CMxfOpAtomWriter::GetKeyAlignmentGrid() {
    return package->GetKeyAlignmentGrid();
}

MxfUMID CMxfOpAtomWriter::GetMaterial() {
    return package->GetMaterial();
}

CString* CMxfOpAtomWriter::GetMaterialName() {
    return package->GetMaterialName();
}

MxfRational CMxfOpAtomWriter::GetEditRate() {
    return element->GetSampleRate();
}

int CMxfOpAtomWriter::GetEssenceContainers(CValueList<MxfUL>* labels) {
    if (labels == nullptr) return RESULT_ARGUMENT_NULL;
    labels->Clear();
    return labels->AddValue(element->GetEssenceContainer());
}

CMxfEssenceContainer* CMxfOpAtomWriter::NewEssenceContainer() {
    return element->NewEssenceContainer();
}

CMxfEssenceElement* CMxfOpAtomWriter::GetEssenceElement() const {
    return element.SafeAcquire();
}

int CMxfOpAtomWriter::AddDeltaEntries(CMxfIndexTableSegment* segment) {
    if (segment == nullptr) return RESULT_ARGUMENT_NULL;
    // Variable-size essence is indexed entry by entry, with no byte count.
    const int64_t size = element->IsVariableSize() ? 0 : element->GetSize(GetKeyAlignmentGrid());
    if (size < 0 || size > UINT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return segment->SetEditUnitByteCount(static_cast<unsigned int>(size));
}

int CMxfOpAtomWriter::AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                                CMxfSourcePackage* file, CMxfSourcePackage*) {
    if (objects == nullptr || material == nullptr || file == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t base = 0;
    int result = RESULT_OK;
    // A track of the material package playing the writer's file from track id.
    auto play = [&](CMxfOpAtomWriter* writer, uint32_t id, const MxfUL& definition) {
        CMxfSourceClip* made = nullptr;
        result = AddSourceClipTrack(objects, material, id, writer->element->GetEssenceTrackNumber(),
                                    definition, writer->GetEditRate(), 0, writer->GetDuration(), made);
        RObject<CMxfSourceClip> clip(made);
        if (result >= 0) result = clip->SetSourcePackage(writer->GetFileSource());
        if (result >= 0) result = clip->SetSourceTrack(id);
        if (result >= 0) writer->trackId = id;
    };
    RObject<CMxfOpAtomPictureWriter> picture(package->GetPictureTrack());
    if (picture != nullptr) {
        result = AddTimeCodeTrack(objects, material, 0, picture->GetEditRate(), picture->GetDuration(),
                                  picture->GetStartingTimeCode());
        if (result >= 0) play(picture, 1, PICTURE_ESSENCE_TRACK);
        if (result < 0) return result;
        base = 2;
    }
    for (int g = 0; g < package->GetSoundTrackCount(); ++g) {
        RObject<CMxfOpAtomSoundWriter> sound(package->GetSoundTrack(g));
        play(sound, base + static_cast<uint32_t>(g), SOUND_ESSENCE_TRACK);
        if (result < 0) return result;
    }

    // This file's own track: the essence itself, which no clip plays.
    CMxfSourceClip* made = nullptr;
    result = AddSourceClipTrack(objects, file, trackId, element->GetElementTrackNumber(),
                                element->GetDataDefinition(), GetEditRate(), 0, GetDuration(), made);
    RObject<CMxfSourceClip> stored(made);
    if (result < 0) return result;
    CMxfFileDescriptor* built = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    result = element->NewEssenceDescriptor(GetTimestamp(), primer, built, subs);
    RObject<CMxfFileDescriptor> descriptor(built);
    RObject<CList<CMxfSubDescriptor>> released(subs);
    if (result < 0) return result;
    if (descriptor == nullptr) return RESULT_NULL_POINTER;
    result = descriptor->SetContainerDuration(GetDuration());
    if (result >= 0) result = descriptor->SetEssenceContainer(element->GetEssenceContainer());
    if (result >= 0) result = file->SetDescriptor(descriptor->GetInstance());
    if (result >= 0) objects->Add(descriptor);
    return result;
}

CMxfOpAtomPictureWriter::CMxfOpAtomPictureWriter(CMxfOpAtomWriterPackage* owner, CMxfPictureElement* element)
    : CMxfOpAtomWriter(owner, element), picture(AddReference(element)) {}

CMxfOpAtomPictureWriter::~CMxfOpAtomPictureWriter() = default;

int CMxfOpAtomPictureWriter::AddIndexEntry(int pictureType, int8_t displayOffset, int64_t streamOffset) {
    current.StreamOffset = streamOffset;
    current.ReorderOffset = displayOffset;
    current.TemporalOffset = 0;
    switch (pictureType) {
    case 0:
        current.KeyFrameOffset = 0;
        current.Flags = 0x00;
        break;
    case 1:
    case 2:
        if (current.KeyFrameOffset < INT8_MAX) ++current.KeyFrameOffset;
        current.Flags = pictureType == 1 ? 0x20 : 0x30;
        break;
    default:
        break;
    }
    return CMxfWriter::AddIndexEntry(current);
}

int CMxfOpAtomPictureWriter::WriteSample(CStream* stream, CMxfPartition* partition,
                                         CMxfPictureSample* sample) {
    if (stream == nullptr || partition == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t offset = 0;
    int result = MxfEssenceStreamOffset(partition, offset);
    if (result >= 0) result = AddIndexEntry(sample->GetPictureType(), sample->GetDisplayOffset(), offset);
    if (result >= 0) result = picture->SetEssenceSample(sample);
    if (result >= 0) result = picture->Write(stream, partition);
    return result;
}

CMxfOpAtomSoundWriter::CMxfOpAtomSoundWriter(CMxfOpAtomWriterPackage* owner, CMxfSoundElement* element)
    : CMxfOpAtomWriter(owner, element), sound(AddReference(element)) {}

CMxfOpAtomSoundWriter::~CMxfOpAtomSoundWriter() = default;

int CMxfOpAtomSoundWriter::WriteSample(CStream* stream, CMxfPartition* partition, CMxfSoundSample* sample) {
    if (stream == nullptr || partition == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    int result = RESULT_OK;
    if (sound->IsVariableSize()) {
        result = MxfEssenceStreamOffset(partition, current.StreamOffset);
        if (result >= 0) result = CMxfWriter::AddIndexEntry(current);
    }
    if (result >= 0) result = sound->SetEssenceSample(sample);
    if (result >= 0) result = sound->Write(stream, partition);
    return result;
}

CMxfOpAtomWriterPackage::CMxfOpAtomWriterPackage() {
    material.Generate();
}

CString* CMxfOpAtomWriterPackage::GetMaterialName() const {
    return name.SafeAcquire();
}

void CMxfOpAtomWriterPackage::SetMaterialName(CString* value) {
    name.SafeAcquire(value);
}

int CMxfOpAtomWriterPackage::SetPictureTrack(CMxfOpAtomPictureWriter* writer) {
    picture.SafeAcquire(writer);
    return RESULT_OK;
}

int CMxfOpAtomWriterPackage::AddSoundTrack(CMxfOpAtomSoundWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    sounds.emplace_back(AddReference(writer));
    return RESULT_OK;
}

CMxfOpAtomPictureWriter* CMxfOpAtomWriterPackage::GetPictureTrack() const {
    return picture.SafeAcquire();
}

CMxfOpAtomSoundWriter* CMxfOpAtomWriterPackage::GetSoundTrack(int i) const {
    if (i < 0 || i >= GetSoundTrackCount()) return nullptr;
    return sounds[static_cast<size_t>(i)].SafeAcquire();
}

} // namespace Orvelle::Kiv
