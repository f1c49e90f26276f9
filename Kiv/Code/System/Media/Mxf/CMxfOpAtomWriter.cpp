#include "Media/Mxf/CMxfOpAtomWriter.h"

#include "CString.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// A timeline track of the package playing one component for the duration.
int AddTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t id, uint32_t number,
             const MxfUL& definition, const MxfRational& rate, int64_t duration,
             CMxfStructuralComponent* component) {
    RObject<CMxfSequence> sequence(new CMxfSequence());
    RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
    int result = sequence->Initialize();
    if (result >= 0) result = track->Initialize();
    if (result >= 0) result = component->SetDataDefinition(definition);
    if (result >= 0) result = component->SetDuration(duration);
    if (result >= 0) result = sequence->SetDataDefinition(definition);
    if (result >= 0) result = sequence->SetDuration(duration);
    if (result >= 0) result = sequence->AddStructuralComponent(component->GetInstance());
    if (result >= 0) result = track->SetTrack(id);
    if (result >= 0) result = track->SetTrackNumber(number);
    if (result >= 0) result = track->SetEditRate(rate);
    if (result >= 0) result = track->SetSequence(sequence->GetInstance());
    if (result >= 0) result = package->AddTrack(track->GetInstance());
    if (result < 0) return result;
    objects->Add(track.ObjectPointer());
    objects->Add(sequence.ObjectPointer());
    objects->Add(component);
    return RESULT_OK;
}

int AddClipTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t id, uint32_t number,
                 const MxfUL& definition, const MxfRational& rate, int64_t duration, const MxfUMID& source,
                 uint32_t sourceTrack) {
    RObject<CMxfSourceClip> clip(new CMxfSourceClip());
    int result = clip->Initialize();
    if (result >= 0) result = clip->SetStartPosition(0);
    if (result >= 0) result = clip->SetSourcePackage(source);
    if (result >= 0) result = clip->SetSourceTrack(sourceTrack);
    if (result < 0) return result;
    return AddTrack(objects, package, id, number, definition, rate, duration, clip);
}

} // namespace

CMxfOpAtomWriter::CMxfOpAtomWriter(CMxfOpAtomWriterPackage* owner) : package(owner) {}

const MxfUL& CMxfOpAtomWriter::GetOperationalPattern() const {
    return MXF_OPERATIONAL_PATTERN_ATOM_MULTIPLE_ESSENCE;
}

uint32_t CMxfOpAtomWriter::GetKeyAlignmentGrid() const {
    return package->GetKeyAlignmentGrid();
}

const MxfUMID& CMxfOpAtomWriter::GetMaterial() const {
    return package->GetMaterial();
}

CString* CMxfOpAtomWriter::GetMaterialName() const {
    return package->GetMaterialName();
}

int CMxfOpAtomWriter::AddTracks(CMxfObjectList* objects, CMxfMaterialPackage* material, CMxfSourcePackage* file) {
    if (objects == nullptr || material == nullptr || file == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t base = 0;
    int result = RESULT_OK;
    RObject<CMxfOpAtomPictureWriter> picture(package->GetPictureTrack());
    if (picture != nullptr) {
        RObject<CMxfTimeCodeComponent> timeCode(new CMxfTimeCodeComponent());
        CTimeCode start = picture->GetStartingTimeCode();
        result = timeCode->Initialize();
        if (result >= 0) result = timeCode->SetTimeCodeBase(static_cast<unsigned short>(start.GetModulus()));
        if (result >= 0) result = timeCode->SetDropFrame(start.IsDropFrame());
        if (result >= 0) result = timeCode->SetStartingTimeCode(start.GetTotalFrames());
        if (result >= 0)
            result = AddTrack(objects, material, 0, 0, TIMECODE_12M_TRACK, picture->GetEditRate(),
                              picture->GetDuration(), timeCode);
        if (result >= 0)
            result = AddClipTrack(objects, material, 1, picture->GetEssenceTrackNumber(), PICTURE_ESSENCE_TRACK,
                                  picture->GetEditRate(), picture->GetDuration(), picture->GetFilePackage(), 1);
        if (result < 0) return result;
        picture->trackId = 1;
        base = 2;
    }
    for (int g = 0; g < package->GetSoundTrackCount(); ++g) {
        RObject<CMxfOpAtomSoundWriter> sound(package->GetSoundTrack(g));
        const uint32_t id = base + static_cast<uint32_t>(g);
        result = AddClipTrack(objects, material, id, sound->GetEssenceTrackNumber(), SOUND_ESSENCE_TRACK,
                              sound->GetEditRate(), sound->GetDuration(), sound->GetFilePackage(), id);
        if (result < 0) return result;
        sound->trackId = id;
    }
    // This file's own track: the essence itself, which no clip plays.
    MxfUMID none;
    none.Set(MxfUL(), MxfUUID());
    return AddClipTrack(objects, file, trackId, elementTrackNumber, GetDataDefinition(), editRate, duration, none,
                        0);
}

const MxfUL& CMxfOpAtomPictureWriter::GetDataDefinition() const {
    return PICTURE_ESSENCE_TRACK;
}

int CMxfOpAtomPictureWriter::AddIndexEntry(int pictureType, int displayOffset, int64_t streamOffset) {
    current.StreamOffset = streamOffset;
    current.ReorderOffset = static_cast<int8_t>(displayOffset);
    current.TemporalOffset = 0;
    switch (pictureType) {
    case 0:
        current.KeyFrameOffset = 0;
        current.Flags = 0x00;
        break;
    case 1:
        current.KeyFrameOffset = static_cast<int8_t>(current.KeyFrameOffset + 1);
        current.Flags = 0x20;
        break;
    case 2:
        current.KeyFrameOffset = static_cast<int8_t>(current.KeyFrameOffset + 1);
        current.Flags = 0x30;
        break;
    default:
        break;
    }
    entries.push_back(current);
    return RESULT_OK;
}

const MxfUL& CMxfOpAtomSoundWriter::GetDataDefinition() const {
    return SOUND_ESSENCE_TRACK;
}

CMxfOpAtomWriterPackage::CMxfOpAtomWriterPackage() {
    material.Generate();
}

CString* CMxfOpAtomWriterPackage::GetMaterialName() const {
    return AddReference(name.ObjectPointer());
}

void CMxfOpAtomWriterPackage::SetMaterialName(CString* value) {
    name = AddReference(value);
}

int CMxfOpAtomWriterPackage::SetPictureTrack(CMxfOpAtomPictureWriter* writer) {
    picture = AddReference(writer);
    return RESULT_OK;
}

int CMxfOpAtomWriterPackage::AddSoundTrack(CMxfOpAtomSoundWriter* writer) {
    sounds.emplace_back(AddReference(writer));
    return RESULT_OK;
}

CMxfOpAtomPictureWriter* CMxfOpAtomWriterPackage::GetPictureTrack() const {
    return AddReference(picture.ObjectPointer());
}

CMxfOpAtomSoundWriter* CMxfOpAtomWriterPackage::GetSoundTrack(int i) const {
    if (i < 0 || i >= GetSoundTrackCount()) return nullptr;
    return AddReference(sounds[static_cast<size_t>(i)].ObjectPointer());
}

} // namespace Orvelle::Kiv
