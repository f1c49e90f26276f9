#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"

#include "CList.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Adds the label unless a label already listed matches it.
int AddDistinctLabel(CValueList<MxfUL>* labels, const MxfUL& label) {
    for (int i = 0; i < labels->GetCount(); ++i) {
        MxfUL listed;
        const int result = labels->GetValue(i, listed);
        if (result < 0) return result;
        if (listed.Matches(label)) return RESULT_OK;
    }
    return labels->AddValue(label);
}

} // namespace

CMxfOp1aMultitrackWriter::CMxfOp1aMultitrackWriter() = default;

CMxfOp1aMultitrackWriter::~CMxfOp1aMultitrackWriter() = default;

MxfUL CMxfOp1aMultitrackWriter::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1A_MULTITRACK;
}

MxfRational CMxfOp1aMultitrackWriter::GetEditRate() {
    if (system != nullptr) return system->GetPackageRate();
    if (picture != nullptr) return picture->GetEditRate();
    if (data != nullptr) return data->GetEditRate();
    if (!sounds.empty()) return sounds.front()->GetEditRate();
    return MxfRational(30000, 1001);
}

int CMxfOp1aMultitrackWriter::GetEssenceContainers(CValueList<MxfUL>* labels) {
    if (labels == nullptr) return RESULT_ARGUMENT_NULL;
    labels->Clear();
    int result = RESULT_OK;
    if (data != nullptr) result = AddDistinctLabel(labels, data->GetEssenceContainer());
    if (result >= 0 && picture != nullptr) result = AddDistinctLabel(labels, picture->GetEssenceContainer());
    for (size_t i = 0; i < sounds.size() && result >= 0; ++i)
        result = AddDistinctLabel(labels, sounds[i]->GetEssenceContainer());
    if (result >= 0 && labels->GetCount() >= 2)
        result = labels->AddValue(MXF_GC_MULTIPLE_MAPPING_ESSENCE_CONTAINER);
    return result;
}

int CMxfOp1aMultitrackWriter::GetDescriptiveMetadataSchemes(CValueList<MxfUL>* list) {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    list->Clear();
    return metadata != nullptr ? metadata->GetDescriptiveMetadataSchemes(list) : RESULT_OK;
}

CMxfEssenceContainer* CMxfOp1aMultitrackWriter::NewEssenceContainer() {
    return new CMxfUnitEssenceContainer();
}

void CMxfOp1aMultitrackWriter::SetSystemItem(CMxfSystemItem* item) {
    system.SafeAcquire(item);
}

CMxfSystemItem* CMxfOp1aMultitrackWriter::GetSystemItem() const {
    return system.SafeAcquire();
}

int CMxfOp1aMultitrackWriter::SetDataItem(CMxfDataUnit* unit) {
    data = unit != nullptr ? new CMxfDataItem(unit) : nullptr;
    return RESULT_OK;
}

CMxfDataItem* CMxfOp1aMultitrackWriter::GetDataItem() const {
    return data.SafeAcquire();
}

int CMxfOp1aMultitrackWriter::SetPictureItem(CMxfPictureUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    picture = new CMxfPictureItem(unit);
    return RESULT_OK;
}

CMxfPictureItem* CMxfOp1aMultitrackWriter::GetPictureItem() const {
    return picture.SafeAcquire();
}

int CMxfOp1aMultitrackWriter::AddSoundItem(CMxfSoundUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    sounds.emplace_back(new CMxfSoundItem(unit));
    return RESULT_OK;
}

CMxfSoundItem* CMxfOp1aMultitrackWriter::GetSoundItem(int index) const {
    if (index < 0 || index >= GetSoundItemCount()) return nullptr;
    return sounds[static_cast<size_t>(index)].SafeAcquire();
}

void CMxfOp1aMultitrackWriter::SetDescriptiveMetadata(CMxfDescriptiveMetadata* value) {
    metadata.SafeAcquire(value);
}

CMxfDescriptiveMetadata* CMxfOp1aMultitrackWriter::GetDescriptiveMetadata() const {
    return metadata.SafeAcquire();
}

int CMxfOp1aMultitrackWriter::SetPictureSample(CMxfPictureSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (system != nullptr) {
        const int result = system->SetTimeCode(sample->GetTimeCode());
        if (result < 0) return result;
    }
    if (picture == nullptr) return RESULT_OK;
    const int result = picture->SetEssenceSample(sample);
    if (result < 0) return result;
    MxfSetPictureEntry(current, sample->GetPictureType(), sample->GetDisplayOffset(), 0xC0);
    return RESULT_OK;
}

int CMxfOp1aMultitrackWriter::SetSoundSample(int index, CMxfSoundSample* sample) {
    if (index < 0 || index >= GetSoundItemCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    return sounds[static_cast<size_t>(index)]->SetEssenceSample(sample);
}

int CMxfOp1aMultitrackWriter::SetDataSample(CMxfDataSample* sample) {
    if (data == nullptr) return RESULT_OK;
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    return data->SetEssenceSample(sample);
}

int CMxfOp1aMultitrackWriter::AddDeltaEntries(CMxfIndexTableSegment* segment) {
    if (segment == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t kag = GetKeyAlignmentGrid();
    uint8_t slice = 0;
    int64_t offset = 0;
    int result = RESULT_OK;
    // One delta entry per element; a variable-size element ends its slice.
    auto add = [&](CMxfPackageItem* item, bool reordered) {
        if (result < 0) return;
        MxfDeltaEntry delta;
        delta.PosTableIndex = reordered ? -1 : 0;
        delta.Slice = slice;
        delta.ElementDelta = static_cast<uint32_t>(offset);
        result = segment->SetSliceCount(slice);
        if (result >= 0) result = segment->AddDeltaEntry(delta);
        if (result < 0) return;
        if (item->IsVariableSize()) {
            ++slice;
            offset = 0;
        } else {
            offset += item->GetSize(kag);
            if (offset > UINT32_MAX) result = RESULT_ARGUMENT_OUT_OF_RANGE;
        }
    };
    if (system != nullptr) add(system, false);
    if (data != nullptr) add(data, false);
    if (picture != nullptr) add(picture, picture->IsTemporallyReordered());
    for (const RObject<CMxfSoundItem>& sound : sounds)
        add(sound, false);
    if (result < 0) return result;
    return segment->SetEditUnitByteCount(slice == 0 ? static_cast<unsigned int>(offset) : 0);
}

int CMxfOp1aMultitrackWriter::WriteContentPackage(CStream* stream, CMxfPartition* partition) {
    if (stream == nullptr || partition == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_NULL_POINTER;
    const int64_t start = partition->GetBodyOffset() + container->GetSize();
    current.StreamOffset = start;
    int k = 0;
    int result = RESULT_OK;
    // Writes one item; a variable-size item records where the next slice begins.
    auto write = [&](CMxfPackageItem* item) {
        if (result < 0) return;
        result = item->Write(stream, partition);
        if (result < 0 || !item->IsVariableSize()) return;
        if (k >= MxfIndexEntry::kMaximumSlices) {
            result = RESULT_ERROR;
            return;
        }
        const int64_t end = partition->GetBodyOffset() + container->GetSize() - start;
        if (end < 0 || end > UINT32_MAX) {
            result = RESULT_ARGUMENT_OUT_OF_RANGE;
            return;
        }
        current.SliceOffset[k++] = static_cast<uint32_t>(end);
    };
    if (system != nullptr) write(system);
    if (data != nullptr) write(data);
    if (picture != nullptr) write(picture);
    for (const RObject<CMxfSoundItem>& sound : sounds)
        write(sound);
    if (result < 0) return result;
    return k > 0 ? AddIndexEntry(current) : RESULT_OK;
}

int CMxfOp1aMultitrackWriter::AddTracks(CMxfObjectList* objects, CMxfPrimer* primer,
                                        CMxfMaterialPackage* material, CMxfSourcePackage* file,
                                        CMxfSourcePackage* tape) {
    if (objects == nullptr || material == nullptr || file == nullptr) return RESULT_ARGUMENT_NULL;
    const MxfRational rate = GetEditRate();
    const int64_t length = GetDuration();
    const CTimeCode start = GetStartingTimeCode();
    int result = AddTimeCodeTrack(objects, material, 1, rate, length, start);
    if (result >= 0) result = AddTimeCodeTrack(objects, file, 1, rate, length, start);
    if (result >= 0 && tape != nullptr) result = AddTimeCodeTrack(objects, tape, 1, rate, length, start);
    if (result < 0) return result;

    RObject<CMxfMultipleDescriptor> multiple(new CMxfMultipleDescriptor());
    result = multiple->Initialize();
    if (result >= 0) result = multiple->SetSampleRate(rate);
    if (result >= 0) result = multiple->SetContainerDuration(length);
    if (result >= 0) result = file->SetDescriptor(multiple->GetInstance());
    if (result < 0) return result;
    objects->Add(multiple);

    uint32_t id = 2;
    auto track = [&](CMxfEssenceItem* item) {
        if (result < 0) return;
        result = AddTrack(objects, primer, material, file, tape, id, multiple, item);
        if (result >= 0) ++id;
    };
    if (data != nullptr) track(data);
    if (picture != nullptr) track(picture);
    for (const RObject<CMxfSoundItem>& sound : sounds)
        track(sound);
    if (result < 0) return result;
    if (metadata != nullptr)
        result = metadata->AddFrameworks(objects, primer, material, id, rate, length, start);
    return result;
}

int CMxfOp1aMultitrackWriter::AddTrack(CMxfObjectList* objects, CMxfPrimer* primer,
                                       CMxfMaterialPackage* material, CMxfSourcePackage* file,
                                       CMxfSourcePackage* tape, uint32_t id, CMxfMultipleDescriptor* multiple,
                                       CMxfEssenceItem* item) {
    const MxfUL definition = item->GetDataDefinition();
    const MxfRational rate = GetEditRate();
    const int64_t length = GetDuration();
    CMxfSourceClip* made = nullptr;
    int result = AddSourceClipTrack(objects, material, id, item->GetEssenceTrackNumber(), definition, rate, 0,
                                    length, made);
    RObject<CMxfSourceClip> played(made);
    if (result >= 0) result = played->SetSourcePackage(GetFileSource());
    if (result >= 0) result = played->SetSourceTrack(id);
    if (result >= 0 && tape != nullptr) {
        made = nullptr;
        result = AddSourceClipTrack(objects, tape, id, 0, definition, rate, 0, length, made);
        RObject<CMxfSourceClip> recorded(made);
    }
    made = nullptr;
    if (result >= 0)
        result = AddSourceClipTrack(objects, file, id, item->GetElementTrackNumber(), definition, rate, 0,
                                    length, made);
    RObject<CMxfSourceClip> stored(made);
    if (result >= 0 && tape != nullptr) {
        result = stored->SetSourcePackage(GetTapeSource());
        if (result >= 0) result = stored->SetSourceTrack(id);
    }
    if (result < 0) return result;

    CMxfFileDescriptor* built = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    result = item->NewEssenceDescriptor(GetTimestamp(), primer, built, subs);
    RObject<CMxfFileDescriptor> descriptor(built);
    RObject<CList<CMxfSubDescriptor>> held(subs);
    if (result < 0) return result;
    if (descriptor == nullptr) return RESULT_NULL_POINTER;
    if (held != nullptr)
        for (int i = 0; i < held->GetCount(); ++i) {
            RObject<CMxfSubDescriptor> sub(held->Get(i));
            objects->Add(sub);
        }
    const MxfUL label = item->GetEssenceContainer();
    result = descriptor->SetLinkedTrack(id);
    if (result >= 0) result = descriptor->SetEssenceContainer(label);
    if (result >= 0) result = descriptor->SetContainerDuration(length);
    if (result < 0) return result;
    objects->Add(descriptor);

    MxfUL shared;
    result = multiple->GetEssenceContainer(shared);
    if (result < 0) return result;
    if (shared == MXF_ZERO_UL) shared = label;
    if (!label.Matches(shared)) shared = MXF_GC_MULTIPLE_MAPPING_ESSENCE_CONTAINER;
    result = multiple->SetEssenceContainer(shared);
    if (result >= 0) result = multiple->AddSubDescriptor(descriptor->GetInstance());
    return result;
}

} // namespace Orvelle::Kiv
