#include "Media/Mxf/CMxfOp1bWriter.h"

#include "CList.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfOp1bWriter::CMxfOp1bWriter() = default;

CMxfOp1bWriter::~CMxfOp1bWriter() = default;

MxfUL CMxfOp1bWriter::GetOperationalPattern() {
    return MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_NONSTREAM_EXTERNAL;
}

int CMxfOp1bWriter::GetEssenceContainers(CValueList<MxfUL>* labels) {
    if (labels == nullptr) return RESULT_ARGUMENT_NULL;
    labels->Clear();
    int result = RESULT_OK;
    if (picture != nullptr) result = labels->AddValue(picture->GetEssenceContainer());
    if (result >= 0 && !sounds.empty()) result = labels->AddValue(sounds.front()->GetEssenceContainer());
    return result;
}

int CMxfOp1bWriter::SetPictureTrack(CMxfOp1aPictureWriter* writer) {
    picture.SafeAcquire(writer);
    return RESULT_OK;
}

int CMxfOp1bWriter::AddSoundTrack(CMxfOp1aSoundWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    sounds.emplace_back(AddReference(writer));
    return RESULT_OK;
}

int CMxfOp1bWriter::AddSourcePackages(CMxfObjectList* objects, CMxfPrimer* primer,
                                      CMxfContentStorage* storage, CMxfMaterialPackage* material) {
    if (objects == nullptr || storage == nullptr || material == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t n = 1;
    int result = RESULT_OK;
    if (picture != nullptr) result = AddTrack(objects, primer, storage, material, picture, n);
    for (size_t i = 0; i < sounds.size() && result >= 0; ++i)
        result = AddTrack(objects, primer, storage, material, sounds[i], n);
    return result;
}

int CMxfOp1bWriter::AddTrack(CMxfObjectList* objects, CMxfPrimer* primer, CMxfContentStorage* storage,
                             CMxfMaterialPackage* material, CMxfOp1aWriter* track, uint32_t& n) {
    if (objects == nullptr || storage == nullptr || material == nullptr || track == nullptr)
        return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceElement> element(track->GetEssenceElement());
    RObject<CString> location(track->GetFileSourceName());
    const MxfUL definition = element->GetDataDefinition();
    const MxfRational rate = track->GetEditRate();
    const int64_t length = track->GetDuration();
    const CTimeCode start = track->GetStartingTimeCode();

    RObject<CMxfSourcePackage> file(new CMxfSourcePackage());
    int result = file->Initialize();
    if (result >= 0) result = file->SetPackage(track->GetFileSource());
    if (result >= 0 && location != nullptr) result = file->SetPackageName(location);
    if (result >= 0) result = file->SetCreationDate(GetTimestamp());
    if (result >= 0) result = file->SetModificationDate(GetTimestamp());
    if (result < 0) return result;
    objects->Add(file);
    result = storage->AddPackage(file->GetInstance());
    if (result < 0) return result;

    CMxfFileDescriptor* built = nullptr;
    CList<CMxfSubDescriptor>* subs = nullptr;
    result = element->NewEssenceDescriptor(GetTimestamp(), primer, built, subs);
    RObject<CMxfFileDescriptor> descriptor(built);
    RObject<CList<CMxfSubDescriptor>> held(subs);
    if (result < 0) return result;
    if (descriptor == nullptr) return RESULT_NULL_POINTER;
    result = descriptor->SetEssenceContainer(track->GetEssenceContainer());
    if (result >= 0) result = descriptor->SetContainerDuration(length);
    if (result < 0) return result;
    if (held != nullptr)
        for (int i = 0; i < held->GetCount(); ++i) {
            RObject<CMxfSubDescriptor> sub(held->Get(i));
            objects->Add(sub);
        }
    objects->Add(descriptor);
    result = file->SetDescriptor(descriptor->GetInstance());
    if (result < 0) return result;

    RObject<CMxfNetworkLocator> locator(new CMxfNetworkLocator());
    result = locator->Initialize();
    if (result >= 0 && location != nullptr) result = locator->SetUrl(location);
    if (result >= 0 && primer != nullptr) result = locator->AddLocalTags(primer);
    if (result < 0) return result;
    objects->Add(locator);
    result = descriptor->AddLocator(locator->GetInstance());
    if (result < 0) return result;

    RObject<CMxfEssenceContainerData> data(new CMxfEssenceContainerData());
    result = data->Initialize();
    if (result >= 0) result = data->SetLinkedPackage(track->GetFileSource());
    if (result < 0) return result;
    objects->Add(data);
    result = storage->AddEssenceContainerData(data->GetInstance());
    if (result < 0) return result;

    if (n == 1) {
        result = AddTimeCodeTrack(objects, material, 1, rate, length, start);
        if (result >= 0) result = AddTimeCodeTrack(objects, file, n, rate, length, start);
        if (result < 0) return result;
        n = 2;
    }
    CMxfSourceClip* made = nullptr;
    result = AddSourceClipTrack(objects, material, n, 0, definition, rate, 0, length, made);
    RObject<CMxfSourceClip> played(made);
    if (result >= 0) result = played->SetSourcePackage(track->GetFileSource());
    if (result >= 0) result = played->SetSourceTrack(n);
    made = nullptr;
    if (result >= 0)
        result = AddSourceClipTrack(objects, file, n, element->GetElementTrackNumber(), definition, rate, 0,
                                    length, made);
    RObject<CMxfSourceClip> stored(made);
    if (result >= 0) ++n;
    return result;
}

} // namespace Orvelle::Kiv
