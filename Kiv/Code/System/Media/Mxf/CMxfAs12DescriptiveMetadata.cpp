#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"

#include "CString.h"
#include "CValueList.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfAs12DescriptiveMetadata::CMxfAs12DescriptiveMetadata() : CMxfDescriptiveMetadata(kType) {}
CMxfAs12DescriptiveMetadata::~CMxfAs12DescriptiveMetadata() = default;

CString* CMxfAs12DescriptiveMetadata::GetShimName() const {
    return shimName.SafeAcquire();
}

CString* CMxfAs12DescriptiveMetadata::GetText(CMxfAs12AdidSlate::Item item) const {
    if (item < 0 || item >= CMxfAs12AdidSlate::ItemCount) return nullptr;
    return texts[item].SafeAcquire();
}

int CMxfAs12DescriptiveMetadata::SetText(CMxfAs12AdidSlate::Item item, CString* value) {
    if (item < 0 || item >= CMxfAs12AdidSlate::ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    texts[item].SafeAcquire(value);
    return RESULT_OK;
}

int CMxfAs12DescriptiveMetadata::GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) {
    if (schemes == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = schemes->AddValue(DM_AS_12_SCHEME);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs12DescriptiveMetadata::AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer,
                                               CMxfMaterialPackage* package, unsigned int track, MxfRational,
                                               long long, CTimeCode) {
    if (objects == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfAs12AdidSlate> slate(new CMxfAs12AdidSlate());
    int result = slate->AddLocalTags(primer);
    if (result >= 0) result = slate->Initialize();
    for (int i = 0; result >= 0 && i < CMxfAs12AdidSlate::ItemCount; ++i)
        result = slate->SetText(static_cast<CMxfAs12AdidSlate::Item>(i), texts[i]);
    RObject<CMxfAs12Framework> framework(new CMxfAs12Framework());
    if (result >= 0) result = framework->AddLocalTags(primer);
    if (result >= 0) result = framework->Initialize();
    if (result >= 0) result = framework->SetShimName(kShimName);
    if (result >= 0) result = framework->SetSlate(slate->GetInstance());
    if (result >= 0) result = AddFramework(objects, package, track, "AS_12", framework);
    if (result >= 0) result = objects->Add(slate);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs12DescriptiveMetadata::GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode) {
    if (objects == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUUID first;
    if (sequence->GetStructuralComponent(0, first) != RESULT_OK) return RESULT_OK;
    RObject<CMxfMetadataSet> segment(objects->GetMetadataSet(CMxfDescriptiveMetadataSegment::kType, first));
    if (segment == nullptr) return RESULT_OK;
    MxfUUID link;
    if (static_cast<CMxfDescriptiveMetadataSegment*>(segment.ObjectPointer())->GetFramework(link) !=
        RESULT_OK)
        return RESULT_OK;
    RObject<CMxfMetadataSet> foundFramework(objects->GetMetadataSet(CMxfAs12Framework::kType, link));
    if (foundFramework == nullptr) return RESULT_OK;
    auto* framework = static_cast<CMxfAs12Framework*>(foundFramework.ObjectPointer());
    RObject<CString> name(shimName);
    int result = framework->GetShimName(name);
    if (result < 0) return result;
    shimName = name;
    MxfUUID slateId;
    if (framework->GetSlate(slateId) != RESULT_OK) return RESULT_OK;
    RObject<CMxfMetadataSet> foundSlate(objects->GetMetadataSet(CMxfAs12AdidSlate::kType, slateId));
    if (foundSlate == nullptr) return RESULT_OK;
    auto* slate = static_cast<CMxfAs12AdidSlate*>(foundSlate.ObjectPointer());
    for (int i = 0; i < CMxfAs12AdidSlate::ItemCount; ++i) {
        RObject<CString> text(texts[i]);
        result = slate->GetText(static_cast<CMxfAs12AdidSlate::Item>(i), text);
        if (result < 0) return result;
        texts[i] = text;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
