#include "Media/Mxf/CMxfDescriptiveMetadata.h"

#include "CValueList.h"
#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// A new set, initialized and appended to the objects.
template <typename T> int NewSet(CMxfObjectList* objects, RObject<T>& set) {
    set = RObject<T>(new T());
    const int result = set->Initialize();
    if (result < 0) return result;
    return objects->Add(set);
}

int AddTrack(CMxfObjectList* objects, CMxfMaterialPackage* package, CMxfGenericTrack* track, unsigned int id,
             const char* name, CMxfSequence* sequence) {
    int result = track->Initialize();
    if (result >= 0) result = track->SetTrack(id);
    if (result >= 0) result = track->SetTrackNumber(0);
    if (result >= 0) result = track->SetTrackName(name);
    if (result >= 0) result = objects->Add(track);
    if (result >= 0) result = package->AddTrack(track->GetInstance());
    if (result >= 0) result = sequence->Initialize();
    if (result >= 0) result = sequence->SetDataDefinition(DESCRIPTIVE_METADATA_TRACK);
    return result;
}

} // namespace

CMxfDescriptiveMetadata* CMxfDescriptiveMetadata::Create(CValueList<MxfUL>* schemes) {
    if (schemes == nullptr) return nullptr;
    for (int i = 0; i < schemes->GetCount(); ++i) {
        RObject<CValue<MxfUL>> scheme(schemes->Get(i));
        if (scheme == nullptr) continue;
        const MxfUL& label = scheme->value;
        if (label == DM_AS_03_SCHEME) return new CMxfAs03DescriptiveMetadata();
        if (label == DM_AS_11_CORE_SCHEME || label == DM_AS_11_SEGMENTATION_SCHEME ||
            label == DM_AS_11_UKDPP_SCHEME)
            return new CMxfAs11UkDppDescriptiveMetadata();
        if (label == DM_AS_12_SCHEME) return new CMxfAs12DescriptiveMetadata();
    }
    return nullptr;
}

int CMxfDescriptiveMetadata::AddFramework(CMxfObjectList* objects, CMxfMaterialPackage* package,
                                          unsigned int id, const char* name,
                                          CMxfDescriptiveMetadataFramework* framework) {
    if (objects == nullptr || package == nullptr || framework == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfStaticTrack> track(new CMxfStaticTrack());
    RObject<CMxfSequence> sequence(new CMxfSequence());
    int result = AddTrack(objects, package, track, id, name, sequence);
    if (result >= 0) result = objects->Add(sequence);
    if (result >= 0) result = track->SetSequence(sequence->GetInstance());
    RObject<CMxfDescriptiveMetadataSegment> segment;
    if (result >= 0) result = NewSet(objects, segment);
    if (result >= 0) result = segment->SetDataDefinition(DESCRIPTIVE_METADATA_TRACK);
    if (result >= 0) result = sequence->AddStructuralComponent(segment->GetInstance());
    if (result >= 0) result = segment->SetFramework(framework->GetInstance());
    if (result >= 0) result = objects->Add(framework);
    return result < 0 ? result : RESULT_OK;
}

int CMxfDescriptiveMetadata::AddTimelineTrack(CMxfObjectList* objects, CMxfMaterialPackage* package,
                                              unsigned int id, const char* name, MxfRational rate,
                                              long long duration, RObject<CMxfSequence>& sequence) {
    if (objects == nullptr || package == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
    RObject<CMxfSequence> made(new CMxfSequence());
    int result = AddTrack(objects, package, track, id, name, made);
    if (result >= 0) result = track->SetEditRate(rate);
    if (result >= 0) result = made->SetDuration(duration);
    if (result >= 0) result = objects->Add(made);
    if (result >= 0) result = track->SetSequence(made->GetInstance());
    sequence = made;
    return result < 0 ? result : RESULT_OK;
}

int CMxfDescriptiveMetadata::AddFramework(CMxfObjectList* objects, CMxfSequence* sequence, long long duration,
                                          CMxfDescriptiveMetadataFramework* framework) {
    if (duration == 0) return RESULT_OK;
    if (objects == nullptr || sequence == nullptr || framework == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfDescriptiveMetadataSegment> segment;
    int result = NewSet(objects, segment);
    if (result >= 0) result = segment->SetDataDefinition(DESCRIPTIVE_METADATA_TRACK);
    if (result >= 0) result = segment->SetDuration(duration);
    if (result >= 0) result = sequence->AddStructuralComponent(segment->GetInstance());
    if (result >= 0) result = segment->SetFramework(framework->GetInstance());
    if (result >= 0) result = objects->Add(framework);
    return result < 0 ? result : RESULT_OK;
}

int CMxfDescriptiveMetadata::AddFiller(CMxfObjectList* objects, CMxfSequence* sequence, long long duration) {
    if (duration == 0) return RESULT_OK;
    if (objects == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfFiller> filler;
    int result = NewSet(objects, filler);
    if (result >= 0) result = filler->SetDataDefinition(DESCRIPTIVE_METADATA_TRACK);
    if (result >= 0) result = filler->SetDuration(duration);
    if (result >= 0) result = sequence->AddStructuralComponent(filler->GetInstance());
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
